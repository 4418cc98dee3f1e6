/*
 * Worker threads claim batches of up to kBatch walk positions under mutex_, read and decode them
 * outside the lock, and store the items in a ring of kSlots slots at position % kSlots. Take, on
 * the host's thread, moves consumed_ through the ring, drops the items before the wanted mail and
 * wakes workers as slots and bytes free up. Since next_ never passes consumed_ + kSlots, a worker
 * never overwrites a slot not yet taken; bytes_ counts the source and text bytes held. The
 * destructor sets stop_ and joins every worker.
 */
#include "read_ahead.h"

#include <algorithm>
#include <system_error>

#include "mailstore/mail_store.h"
#include "stand_in_host.h"

TReadAhead::TReadAhead(const TMailStore& store, const TMailDecoder& decoder, const std::vector<std::uint32_t>* walk,
                       std::size_t first, std::size_t end, unsigned workers)
    : store_(store), decoder_(decoder), walk_(walk), end_(end), parallel_(store.ParallelSources()), slots_(kSlots),
      next_(first), consumed_(first)
{
    // As many workers as the system gives: a machine out of threads reads with fewer, or none.
    for (unsigned i = 0; i < std::max(1u, workers); ++i) {
        try {
            // A thread that cannot be started ends the loop: the workers already running stay, and
            // with none Take returns false.
            workers_.push_back(StartThread([this] { Work(); }));
        } catch (const std::system_error&) {
            break;
        }
    }
}

TReadAhead::ThreadStarter TReadAhead::StartThread = [](std::function<void()> body) { return std::thread(std::move(body)); };

TReadAhead::~TReadAhead()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    roomMade_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void TReadAhead::Read(Item& item) const
{
    try {
        std::unique_lock<std::mutex> lock(storeMutex_, std::defer_lock);
        // A store that is not parallel is read by one worker at a time; decoding below runs
        // outside storeMutex_.
        if (!parallel_) lock.lock();
        item.source = store_.Source(item.index);
    } catch (const std::bad_alloc&) {
        // Running out of memory is kept for the taker to rethrow; any other error becomes the
        // mail's reason, and Decode then skips the item.
        item.failure = std::current_exception();
    } catch (const std::exception& error) {
        item.error = error.what();
    }
}

void TReadAhead::Decode(Item& item) const
{
    if (!item.failure && item.error.empty()) {
        try {
            item.text = decoder_.Text(item.source);
        } catch (...) {
            item.failure = std::current_exception();
        }
    }
}

void TReadAhead::Work()
{
    std::vector<Item> batch;
    for (;;) {
        std::size_t first, last;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // A batch is taken only while there is room for it: free slots, and bytes to spare
            // unless nothing is held.
            ++workersWaiting_;
            // With kSlots 256 and kBatch 32 and consumed_ 0, workers may claim up to position 256
            // (224 + 32 <= 256); the next claim waits until consumed_ reaches 32. When next_ ==
            // consumed_ no claimed item is waiting, so a batch is taken even over the byte budget.
            roomMade_.wait(lock, [this] {
                return stop_ || next_ >= end_ ||
                       (next_ + kBatch <= consumed_ + kSlots && (bytes_ < kBytes || next_ == consumed_));
            });
            --workersWaiting_;
            if (stop_ || next_ >= end_) return;
            first = next_;
            last = std::min(end_, next_ + kBatch);
            next_ = last;
        }
        batch.assign(last - first, Item());
        std::size_t bytes = 0;
        for (std::size_t position = first; position < last; ++position) {
            Item& item = batch[position - first];
            item.index = IndexAt(position);
            item.ready = true;
            // Past the byte budget the rest of the batch is left to the taker, so that big
            // mails are never held together.
            if (bytes >= kBytes) {
                item.deferred = true;
                continue;
            }
            Read(item);
            Decode(item);
            bytes += item.source.size() + item.text.size();
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            bytes_ += bytes;
            for (std::size_t position = first; position < last; ++position)
                slots_[position % kSlots] = std::move(batch[position - first]);
            if (takerWaiting_) itemsReady_.notify_one();
        }
    }
}

bool TReadAhead::Take(std::size_t index, Item& item)
{
    if (workers_.empty()) return false;  // nothing is read ahead
    std::unique_lock<std::mutex> lock(mutex_);
    // Items before `index` in the walk are dropped; once the position's index passes `index`, or
    // the walk ends, the mail is not ahead and false is returned.
    while (consumed_ < end_ && IndexAt(consumed_) <= index) {
        Item& slot = slots_[consumed_ % kSlots];
        if (!slot.ready) {
            takerWaiting_ = true;
            itemsReady_.wait(lock, [&slot] { return slot.ready; });
            takerWaiting_ = false;
        }
        bytes_ -= slot.source.size() + slot.text.size();
        const bool wanted = slot.index == index;
        if (wanted) item = std::move(slot);
        slot = Item();
        ++consumed_;
        // Workers wake when a whole batch of slots has freed up, or the bytes held fall under the
        // budget.
        if (workersWaiting_ && (consumed_ % kBatch == 0 || bytes_ < kBytes)) roomMade_.notify_all();
        if (!wanted) continue;
        if (item.deferred) {
            // A deferred item is read on the taker's thread with the lock released, so workers
            // keep filling other slots meanwhile.
            lock.unlock();
            item.deferred = false;
            Read(item);
            Decode(item);
        }
        return true;
    }
    return false;
}
