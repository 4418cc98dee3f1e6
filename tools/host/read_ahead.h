// Reading and decoding the mails of a walk ahead of the host, on worker threads: while the
// plug-in searches one mail's text, the next ones are read and decoded on the other cores. The
// items are handed over in walk order; memory is bounded by a number of mails and of bytes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TMailDecoder;
class TMailStore;

class TReadAhead {
public:
    struct Item {
        std::size_t index = 0;
        std::string source, text;
        std::string error;             // the source could not be read: why
        std::exception_ptr failure;    // decoding failed (memory ran out): rethrown by the taker
        bool ready = false;
        bool deferred = false;         // left to the taker to read
    };

    // Starts a worker running body; raises std::system_error when the system gives no more
    // threads. Tests put in one that refuses.
    using ThreadStarter = std::thread (*)(std::function<void()> body);
    static ThreadStarter StartThread;

    // Reads the mails at walk positions [first, end) of `store` (positions are indexes, or
    // `walk[position]` when `walk` is given; ascending either way) and decodes their texts
    // with `decoder`, on `workers` threads, or as many as the system gives (with none, Take
    // hands nothing over). Nothing is owned; everything must outlive this.
    TReadAhead(const TMailStore& store, const TMailDecoder& decoder, const std::vector<std::uint32_t>* walk,
               std::size_t first, std::size_t end, unsigned workers);
    ~TReadAhead();
    TReadAhead(const TReadAhead&) = delete;
    TReadAhead& operator=(const TReadAhead&) = delete;

    // Moves the item of mail `index` into `item`, waiting for it; the items of the mails
    // before it in the walk are dropped. False when `index` is not ahead in the walk, or no
    // worker could be started: the caller then reads the mails itself.
    bool Take(std::size_t index, Item& item);

private:
    static constexpr std::size_t kSlots = 256;
    static constexpr std::size_t kBatch = 32;  // positions a worker takes at once
    static constexpr std::size_t kBytes = 32u << 20;

    std::size_t IndexAt(std::size_t position) const { return walk_ ? (*walk_)[position] : position; }
    void Work();
    // Reads the item's mail, and decodes it.
    void Read(Item& item) const;
    void Decode(Item& item) const;

    const TMailStore& store_;
    const TMailDecoder& decoder_;
    const std::vector<std::uint32_t>* walk_;
    const std::size_t end_;
    const bool parallel_;    // the store's sources may be read by several threads at once
    std::mutex mutex_;
    std::condition_variable itemsReady_, roomMade_;
    mutable std::mutex storeMutex_;  // held while reading a store that is read by one thread at a time
    std::vector<Item> slots_;
    std::size_t next_;      // the next position a worker takes
    std::size_t consumed_;  // the next position handed over
    std::size_t bytes_ = 0; // held in slots
    bool stop_ = false;
    bool takerWaiting_ = false;
    int workersWaiting_ = 0;
    std::vector<std::thread> workers_;
};
