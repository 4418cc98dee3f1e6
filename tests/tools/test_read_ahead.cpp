// qvexport's read-ahead on a machine that gives fewer threads than asked for, or none.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "mailstore/mail_store.h"
#include "read_ahead.h"
#include "stand_in_host.h"

namespace {

class MemoryStore : public TMailStore {
public:
    explicit MemoryStore(int count) : TMailStore("memory")
    {
        for (int i = 0; i < count; ++i) AddMail("m" + std::to_string(i), 0);
    }
    const char* Kind() const override { return "folder"; }
    std::string Source(std::size_t index) const override { return "Subject: " + Id(index) + "\n\nbody of " + Id(index); }
    bool ParallelSources() const override { return true; }

protected:
    void PersistFlags(std::size_t, std::uint8_t) override {}
};

// The system gives `given` threads to the read-ahead, then refuses, for the life of the object.
class RefusedThreads {
public:
    explicit RefusedThreads(int given) : saved_(TReadAhead::StartThread)
    {
        budget_ = given;
        TReadAhead::StartThread = [](std::function<void()> body) {
            if (budget_-- <= 0) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            return std::thread(std::move(body));
        };
    }
    ~RefusedThreads() { TReadAhead::StartThread = saved_; }
    RefusedThreads(const RefusedThreads&) = delete;
    RefusedThreads& operator=(const RefusedThreads&) = delete;

private:
    static inline int budget_ = 0;
    TReadAhead::ThreadStarter saved_;
};

TEST(ReadAhead, ReadsWithTheThreadsTheSystemGives)
{
    // Some of the workers asked for: every mail of the walk is handed over, in order, those
    // passed over dropped. None: nothing is handed over, and the taker reads the mails itself.
    const MemoryStore store(700);
    const TMailDecoder decoder;
    const std::vector<std::uint32_t> walk = {2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 699};
    for (const int given : {1, 2}) {
        std::optional<RefusedThreads> refused(std::in_place, given);
        TReadAhead all(store, decoder, nullptr, 10, store.Count(), 4);
        for (std::size_t index = 10; index < store.Count(); index += index < 300 ? 1 : 7) {
            TReadAhead::Item item;
            ASSERT_TRUE(all.Take(index, item)) << given << " " << index;
            EXPECT_EQ(item.index, index);
            EXPECT_EQ(item.text, "body of m" + std::to_string(index));
        }
        refused.emplace(given);
        TReadAhead some(store, decoder, &walk, 1, walk.size(), 4);
        for (const std::size_t index : {3, 8, 13, 610, 699}) {
            TReadAhead::Item item;
            ASSERT_TRUE(some.Take(index, item)) << given << " " << index;
            EXPECT_EQ(item.source, "Subject: m" + std::to_string(index) + "\n\nbody of m" + std::to_string(index));
        }
    }
    const RefusedThreads none(0);
    TReadAhead nothing(store, decoder, nullptr, 0, store.Count(), 4);
    TReadAhead::Item item;
    EXPECT_FALSE(nothing.Take(0, item));
}

}  // namespace
