#include "nagy_foglalo.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#ifdef MADV_HUGEPAGE
namespace {
constexpr std::uintptr_t kHatalmasLap = std::uintptr_t{1} << 21;
}  // namespace
#endif

namespace nagy_foglalo {

void* Foglal(std::size_t bajtok) {
  void* p = std::malloc(bajtok == 0 ? 1 : bajtok);
  if (p == nullptr) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE  // Linux only; elsewhere the system decides alone
  if (bajtok >= 2 * kHatalmasLap) {
    // Ask for huge pages on the whole 2 MiB pages inside the block. A hint:
    // where the kernel declines, plain pages serve.
    const auto eleje = (reinterpret_cast<std::uintptr_t>(p) + kHatalmasLap - 1) & ~(kHatalmasLap - 1);
    const auto vege = (reinterpret_cast<std::uintptr_t>(p) + bajtok) & ~(kHatalmasLap - 1);
    if (vege > eleje) ::madvise(reinterpret_cast<void*>(eleje), vege - eleje, MADV_HUGEPAGE);
  }
#endif
  return p;
}

void Felszabadit(void* p, std::size_t) noexcept { std::free(p); }

}  // namespace nagy_foglalo
