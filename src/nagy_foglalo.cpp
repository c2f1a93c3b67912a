#include "nagy_foglalo.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <mutex>

namespace {

#ifdef MADV_HUGEPAGE
constexpr std::size_t kHatalmasLap = std::size_t{1} << 21;

// Blocks of this size or more get a mapping of their own: whole huge pages,
// aligned to one.
constexpr std::size_t kSajatLekepezes = std::size_t{1} << 20;

std::size_t Kerekit(std::size_t bajtok) { return (bajtok + kHatalmasLap - 1) & ~(kHatalmasLap - 1); }

// The memory of freed blocks, kept for the next ones, whose pages are then
// already there: the system zeroes every fresh page (about 0.6 ms per MiB
// here, a quarter of a join's time), and the phases of a run free and take
// blocks of similar sizes again and again (columns, sort entries, row
// lists, indexes). Kept memory is a set of ranges of whole huge pages,
// neighbours joined; a block takes the head of the smallest range that
// holds it. When none does, kept ranges of at least the block's size are
// given back before fresh memory is mapped, so the memory in use and kept
// never exceeds the most that was ever in use: peak memory stays as it
// would be without keeping.
class Tartalek {
 public:
  void* Kivesz(std::size_t meret) {
    std::lock_guard<std::mutex> lezarva(zar_);
    auto legjobb = tartomanyok_.end();
    for (auto it = tartomanyok_.begin(); it != tartomanyok_.end(); ++it)
      if (it->second >= meret && (legjobb == tartomanyok_.end() || it->second < legjobb->second)) legjobb = it;
    if (legjobb != tartomanyok_.end()) {
      char* const p = legjobb->first;
      const std::size_t marad = legjobb->second - meret;
      tartomanyok_.erase(legjobb);
      if (marad > 0) tartomanyok_.emplace(p + meret, marad);
      return p;
    }
    for (std::size_t felszabadult = 0; felszabadult < meret && !tartomanyok_.empty();) {
      const auto it = tartomanyok_.begin();
      ::munmap(it->first, it->second);
      felszabadult += it->second;
      tartomanyok_.erase(it);
    }
    return nullptr;
  }
  void Betesz(void* blokk, std::size_t meret) {
    char* p = static_cast<char*>(blokk);
    std::lock_guard<std::mutex> lezarva(zar_);
    auto utana = tartomanyok_.lower_bound(p);
    if (utana != tartomanyok_.end() && utana->first == p + meret) {
      meret += utana->second;
      utana = tartomanyok_.erase(utana);
    }
    if (utana != tartomanyok_.begin()) {
      const auto elotte = std::prev(utana);
      if (elotte->first + elotte->second == p) {
        elotte->second += meret;
        return;
      }
    }
    tartomanyok_.emplace_hint(utana, p, meret);
  }
  void Urit() noexcept {
    std::lock_guard<std::mutex> lezarva(zar_);
    for (const auto& [p, meret] : tartomanyok_) ::munmap(p, meret);
    tartomanyok_.clear();
  }

 private:
  std::mutex zar_;
  std::map<char*, std::size_t> tartomanyok_;  // start -> bytes
};

Tartalek& Tartalekok() {
  static Tartalek* t = new Tartalek;  // never destroyed: blocks may be freed at exit
  return *t;
}
#endif

}  // namespace

namespace nagy_foglalo {

void* Foglal(std::size_t bajtok) {
#ifdef MADV_HUGEPAGE  // Linux only; elsewhere the system decides alone
  if (bajtok >= kSajatLekepezes) {
    if (bajtok > static_cast<std::size_t>(-1) / 2) throw std::bad_alloc();
    const std::size_t meret = Kerekit(bajtok);
    if (void* kesz = Tartalekok().Kivesz(meret)) return kesz;
    // One huge page more than needed, so that an aligned start lies
    // inside; the rest before and after is given back at once.
    void* terulet = ::mmap(nullptr, meret + kHatalmasLap, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (terulet == MAP_FAILED) {  // the kept memory may be what is missing
      Tartalekok().Urit();
      terulet = ::mmap(nullptr, meret + kHatalmasLap, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    }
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
    Tartalekok().Betesz(p, Kerekit(bajtok));
    return;
  }
#endif
  std::free(p);
}

void Visszaad() noexcept {
#ifdef MADV_HUGEPAGE
  Tartalekok().Urit();
#endif
}

}  // namespace nagy_foglalo
