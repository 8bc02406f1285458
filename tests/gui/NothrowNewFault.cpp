#include "NothrowNewFault.h"

#include <atomic>
#include <new>

namespace {
// Size of the allocation to refuse (0: any) and how many such allocations to let through
// first; -1: none is refused.
std::atomic<std::size_t> g_nRefusedSize{0};
std::atomic<int> g_nLetThrough{-1};
} // namespace

CRefuseNothrowNew::CRefuseNothrowNew(std::size_t nSize, int nLetThrough)
{
    g_nRefusedSize = nSize;
    g_nLetThrough = nLetThrough;
}

CRefuseNothrowNew::~CRefuseNothrowNew()
{
    g_nLetThrough = -1;
}

// The memory comes from the ordinary operator new, which the ordinary delete pairs with
// (also under AddressSanitizer, and with a test binary's own operator new).
void* operator new(std::size_t nSize, const std::nothrow_t&) noexcept
{
    const std::size_t nRefusedSize = g_nRefusedSize.load();
    if (nRefusedSize == 0 || nSize == nRefusedSize) {
        int nLeft = g_nLetThrough.load();
        while (nLeft >= 0 && !g_nLetThrough.compare_exchange_weak(nLeft, nLeft - 1)) {
        }
        if (nLeft == 0) {
            return nullptr;
        }
    }
    try {
        return ::operator new(nSize);
    } catch (...) {
        return nullptr;
    }
}
