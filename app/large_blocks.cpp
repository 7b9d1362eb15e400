// Large blocks of memory straight from the kernel, backed by huge pages.
//
// A document of tens of megabytes passes through several buffers of its
// size on every command. Fresh memory costs a page fault per 4 KiB page on
// first touch, which on virtual machines dominates everything else (64 MiB
// took 165 ms to touch here, against 3 ms to fill once mapped). Blocks of
// 1 MiB or more are therefore mapped on their own and marked for
// transparent huge pages, which cuts the faults 512-fold.
//
// The two most recently freed large blocks are kept for the next large
// requests that they fit (a command allocates much the same few sizes each
// time: its input and its result), which spares the page faults a second
// time; at most two blocks are kept.
//
// This replaces the global operator new and delete of the program. Every
// block carries a 16-byte header holding its mapping length, 0 for blocks
// that come from malloc, so that delete knows where a block came from.
// Linked into executables only (the program, its tests and benchmarks);
// on other systems the standard allocator stays.

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)

#include <sys/mman.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t kHeader = 16;  // keeps the 16-byte alignment of malloc
constexpr std::size_t kLarge = std::size_t{1} << 20;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// The kept blocks: each header holds its mapping length.
std::atomic<std::size_t*> g_kept[2] = {nullptr, nullptr};

void Unmap(std::size_t* block) noexcept
{
    if (block)
        munmap(block, block[0]);
}

void* Allocate(std::size_t size) noexcept
{
    if (size > SIZE_MAX - kHugePage - kHeader)
        return nullptr;
    if (size + kHeader < kLarge) {
        auto* block = static_cast<std::size_t*>(std::malloc(size + kHeader));
        if (!block)
            return nullptr;
        block[0] = 0;
        return reinterpret_cast<char*>(block) + kHeader;
    }
    const std::size_t length = (size + kHeader + kHugePage - 1) & ~(kHugePage - 1);
    for (std::atomic<std::size_t*>& slot : g_kept) {
        if (std::size_t* kept = slot.exchange(nullptr)) {
            if (kept[0] >= length && kept[0] <= 2 * length)
                return reinterpret_cast<char*>(kept) + kHeader;
            Unmap(slot.exchange(kept));  // does not fit: keep it for another time
        }
    }
    void* map = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED)
        return nullptr;
    madvise(map, length, MADV_HUGEPAGE);  // advice only: without huge pages it still works
    auto* block = static_cast<std::size_t*>(map);
    block[0] = length;
    return static_cast<char*>(map) + kHeader;
}

void Release(void* p) noexcept
{
    if (!p)
        return;
    auto* block = reinterpret_cast<std::size_t*>(static_cast<char*>(p) - kHeader);
    if (block[0] == 0) {
        std::free(block);
        return;
    }
    // Keep it; the older of the kept blocks moves to the second place, and
    // the one that was there goes back to the system.
    Unmap(g_kept[1].exchange(g_kept[0].exchange(block)));
}

void* AllocateOrThrow(std::size_t size)
{
    for (;;) {
        if (void* p = Allocate(size))
            return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}

}  // namespace

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }

#endif
