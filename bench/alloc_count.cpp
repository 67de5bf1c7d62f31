/*
 * Replaces the global operator new and delete for the whole process so that allocations can be
 * counted. Each operator new here hands its return address to count, which raises the overall
 * total and, when the address lies in this executable's code, a second one. Blocks come from
 * malloc or aligned_alloc, so every delete can release them with free.
 */
#include "alloc_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

// The bounds of this executable's code, from the linker.
extern "C" const char __executable_start[];
extern "C" const char etext[];

namespace {

std::atomic<std::uint64_t> allCount{0};
std::atomic<std::uint64_t> ourCount{0};

void count(const void* caller)
{
    // Relaxed order is enough: the counters guard no other data, and each addition is still atomic
    // across threads.
    allCount.fetch_add(1, std::memory_order_relaxed);
    const auto* address = static_cast<const char*>(caller);
    if (address >= __executable_start && address < etext) {
        ourCount.fetch_add(1, std::memory_order_relaxed);
    }
}

void* allocate(std::size_t size)
{
    // malloc may return null for zero bytes, which would look like a failure here, so at least one
    // byte is requested.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    const auto a = static_cast<std::size_t>(alignment);
    // Rounds the size up to a multiple of the alignment for aligned_alloc: 100 bytes at 64 become
    // 163 / 64 * 64 = 128.
    void* block = std::aligned_alloc(a, (size + a - 1) / a * a);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

} // namespace

AllocationCounts allocationCounts()
{
    return {allCount.load(std::memory_order_relaxed), ourCount.load(std::memory_order_relaxed)};
}

// The return address is that of the code that called operator new: our own, inlined or
// instantiated in this executable, or a shared library's.
void* operator new(std::size_t size)
{
    // Taken here, not inside count, where the return address would lie in this executable for
    // every caller.
    count(__builtin_return_address(0));
    return allocate(size);
}

void* operator new[](std::size_t size)
{
    count(__builtin_return_address(0));
    return allocate(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    count(__builtin_return_address(0));
    return std::malloc(size == 0 ? 1 : size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    count(__builtin_return_address(0));
    return std::malloc(size == 0 ? 1 : size);
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    count(__builtin_return_address(0));
    return allocateAligned(size, alignment);
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
    count(__builtin_return_address(0));
    return allocateAligned(size, alignment);
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
