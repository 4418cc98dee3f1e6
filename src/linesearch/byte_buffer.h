// A growable byte buffer for text read in blocks: grown with realloc, which moves the pages of
// a large buffer rather than copying them (glibc), and never filled by itself, so that pages
// not yet read into cost no memory and a long line costs about its own length.
#pragma once

#include <cstddef>

class TByteBuffer {
public:
    TByteBuffer() = default;
    explicit TByteBuffer(std::size_t size) { Resize(size); }
    ~TByteBuffer();
    TByteBuffer(const TByteBuffer &) = delete;
    TByteBuffer &operator=(const TByteBuffer &) = delete;

    char *data() noexcept { return FData; }
    const char *data() const noexcept { return FData; }
    std::size_t size() const noexcept { return FSize; }
    // Keeps the first min(size, size()) bytes; the bytes after them are undefined. Raises
    // std::bad_alloc (the buffer unchanged) when size cannot be had.
    void Resize(std::size_t size);
    void Release() noexcept;

private:
    char *FData = nullptr;
    std::size_t FSize = 0;
};
