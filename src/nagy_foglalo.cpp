#include "nagy_foglalo.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace {

#ifdef MADV_HUGEPAGE
constexpr std::size_t kHatalmasLap = std::size_t{1} << 21;

// Blocks of this size or more get a mapping of their own: whole huge pages,
// aligned to one.
constexpr std::size_t kSajatLekepezes = std::size_t{1} << 20;

std::size_t Kerekit(std::size_t bajtok) { return (bajtok + kHatalmasLap - 1) & ~(kHatalmasLap - 1); }
#endif

}  // namespace

namespace nagy_foglalo {

void* Foglal(std::size_t bajtok) {
#ifdef MADV_HUGEPAGE  // Linux only; elsewhere the system decides alone
  if (bajtok >= kSajatLekepezes) {
    if (bajtok > static_cast<std::size_t>(-1) / 2) throw std::bad_alloc();
    const std::size_t meret = Kerekit(bajtok);
    // One huge page more than needed, so that an aligned start lies
    // inside; the rest before and after is given back at once.
    void* terulet = ::mmap(nullptr, meret + kHatalmasLap, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (terulet == MAP_FAILED) throw std::bad_alloc();
    const auto kezd = reinterpret_cast<std::uintptr_t>(terulet);
    const std::uintptr_t eleje = (kezd + kHatalmasLap - 1) & ~std::uintptr_t{kHatalmasLap - 1};
    if (eleje > kezd) ::munmap(terulet, eleje - kezd);
    const std::uintptr_t vege = kezd + meret + kHatalmasLap;
    if (vege > eleje + meret) ::munmap(reinterpret_cast<void*>(eleje + meret), vege - (eleje + meret));
    // A hint: where the kernel declines, plain pages serve.
    ::madvise(reinterpret_cast<void*>(eleje), meret, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(eleje);
  }
#endif
  void* p = std::malloc(bajtok == 0 ? 1 : bajtok);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void Felszabadit(void* p, std::size_t bajtok) noexcept {
#ifdef MADV_HUGEPAGE
  if (bajtok >= kSajatLekepezes) {
    ::munmap(p, Kerekit(bajtok));
    return;
  }
#endif
  std::free(p);
}

}  // namespace nagy_foglalo
