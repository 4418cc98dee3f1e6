// Storage of the engine's compilation stages: records that keep their place while more
// are added, freed all at once (parse-tree nodes, DFA states and transitions).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

// Records that never move once added (transitions point at each other), kept in chunks
// that grow as the store does; nothing is allocated before the first record.
template <typename T>
class TRE_StableStore {
public:
    // The size of the first chunk, when the number of records is known (before any Add).
    void SizeFirstChunk(std::size_t n) noexcept {
        if (!FFirst) FNextSize = n > 0 ? n : 1;
    }
    // A new value-initialised record.
    T &Add() {
        if (FUsedInLast == FLastSize) {
            auto chunk = std::make_unique<T[]>(FNextSize);
            T *const at = chunk.get();
            if (!FFirst) FFirst = std::move(chunk);
            else FMore.push_back(std::move(chunk));
            FLast = at;
            FLastSize = FNextSize;
            FUsedInLast = 0;
            FNextSize = FNextSize < 1024 ? 2 * FNextSize : FNextSize;
        }
        ++FSize;
        return FLast[FUsedInLast++];
    }
    T &Add(const T &value) { return Add() = value; }
    std::size_t size() const noexcept { return FSize; }
    // Frees every record and the chunks.
    void clear() noexcept {
        std::vector<std::unique_ptr<T[]>>().swap(FMore);
        FFirst.reset();
        FLast = nullptr;
        FSize = FLastSize = FUsedInLast = 0;
        FNextSize = 16;
    }

private:
    std::unique_ptr<T[]> FFirst;
    std::vector<std::unique_ptr<T[]>> FMore;
    T *FLast = nullptr;
    std::size_t FSize = 0;
    std::size_t FLastSize = 0;
    std::size_t FUsedInLast = 0;
    std::size_t FNextSize = 16;
};
