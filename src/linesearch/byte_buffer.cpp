// A growable byte buffer on realloc.
#include "linesearch/byte_buffer.h"

#include <cstdlib>
#include <new>

TByteBuffer::~TByteBuffer() { std::free(FData); }

void TByteBuffer::Resize(std::size_t size) {
    // Asking for at least one byte keeps a null result meaning only failure: Resize(0) still holds
    // one byte, though size() reports 0.
    void *p = std::realloc(FData, size == 0 ? 1 : size);
    // realloc leaves the old block in FData on failure, so the throw leaves the buffer unchanged.
    if (p == nullptr) throw std::bad_alloc();
    FData = static_cast<char *>(p);
    FSize = size;
}

void TByteBuffer::Release() noexcept {
    std::free(FData);
    FData = nullptr;
    FSize = 0;
}
