#include "alap/nagy_foglalo.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <mutex>

namespace {

#ifdef MADV_HUGEPAGE
constexpr std::size_t kHatalmasLap = std::size_t{1} << 21;

// `x` rounded down and up to a whole number of huge pages.
constexpr std::uintptr_t HatalmasLapraLe(std::uintptr_t x) { return x & ~std::uintptr_t{kHatalmasLap - 1}; }
constexpr std::uintptr_t HatalmasLapraFel(std::uintptr_t x) { return HatalmasLapraLe(x + kHatalmasLap - 1); }

// The system's page size (4 KiB here; 16 or 64 KiB on some aarch64
// systems): mappings are cut and given back at its multiples.
std::size_t KisLap() {
  static const std::size_t lap = [] {
    const long n = ::sysconf(_SC_PAGESIZE);
    return n > 0 ? static_cast<std::size_t>(n) : std::size_t{4096};
  }();
  return lap;
}

// Blocks of this size or more get a mapping of their own, aligned to a huge
// page when they can hold one. Below it malloc serves, whose heap keeps the
// memory of freed blocks that others are around: a run of many rule
// results of a few hundred KiB each, merged into their tables one by one,
// would hold their memory to the end (80 MiB of 800 on the rules bench).
constexpr std::size_t kSajatLekepezes = std::size_t{1} << 17;

// A block of its own mapping starts 0 to kSzinek - 1 times kSzinLepes
// bytes into it, by turns, where its mapping has that much room past its
// end (every block is rounded up to whole pages). The offset is less than
// kSzinMax and every mapping starts at a multiple of it, so a block's start
// tells its mapping's. The columns of a table are allocated one after
// another, and at one offset in their pages (every large mapping starts on
// a huge page) the cells of one row in all of them share cache sets: read
// by rows in key order, four columns of 16M rows took 145 ns per four rows
// on this project's machine, and 50 ns with a line between their offsets.
constexpr std::size_t kSzinLepes = 64, kSzinek = 61, kSzinMax = 4096;
static_assert(kSzinek * kSzinLepes < kSzinMax);
std::atomic<std::size_t> szin_szamlalo{0};

// The offset of the next block of `bajtok` bytes in a mapping of `meret`.
std::size_t KovetkezoSzin(std::size_t bajtok, std::size_t meret) {
  const std::size_t szin = kSzinLepes * (szin_szamlalo.fetch_add(1, std::memory_order_relaxed) % kSzinek);
  return std::min(szin, (meret - bajtok) / kSzinLepes * kSzinLepes);
}

// The size of a block's mapping: whole huge pages when that wastes at most
// an eighth of them, whole small pages otherwise. A huge page is faulted in
// whole, so a block of just over 1 MiB would hold 2 MiB for as long as it
// lives, and a run of many such blocks (rule results waiting to be merged)
// nearly twice the memory it uses. Small pages past the last whole huge page
// are faulted one by one, as touched, and cost only the memory they hold.
std::size_t Kerekit(std::size_t bajtok) {
  const std::size_t nagy = HatalmasLapraFel(bajtok);
  if (nagy - bajtok <= nagy / 8) return nagy;
  const std::size_t lap = KisLap();
  return (bajtok + lap - 1) / lap * lap;
}

// The memory of freed blocks, kept for the next ones, whose pages are then
// already there: the system zeroes every fresh page (about 0.6 ms per MiB
// here, a quarter of a join's time), and the phases of a run free and take
// blocks of similar sizes again and again (columns, sort entries, row
// lists, indexes). Kept memory is a set of ranges of whole pages,
// neighbours joined; a block takes the head of the smallest range that
// holds it. When none does, a fresh mapping is made for the block, the
// whole huge pages of kept ranges are moved into it (mremap moves pages
// without touching them), as many as it holds, and as much kept memory as
// the rest of the block takes fresh is given back. So the memory in use
// and kept never exceeds the most that was ever in use: peak memory stays
// as it would be without keeping.
class Tartalek {
 public:
  void* Kivesz(std::size_t meret) {
    std::lock_guard<std::mutex> lezarva(zar_);
    auto legjobb = tartomanyok_.end();
    for (auto it = tartomanyok_.begin(); it != tartomanyok_.end(); ++it)
      if (it->second >= meret && (legjobb == tartomanyok_.end() || it->second < legjobb->second)) legjobb = it;
    if (legjobb == tartomanyok_.end()) return nullptr;
    char* const p = legjobb->first;
    const std::size_t marad = legjobb->second - meret;
    tartomanyok_.erase(legjobb);
    if (marad > 0) tartomanyok_.emplace(p + meret, marad);
    return p;
  }
  // Fills the fresh mapping [blokk, blokk + meret), aligned to a huge page,
  // with whole huge pages of kept ranges, the largest ranges first: pages
  // moved whole stay huge (a huge page cut by a move is split into small
  // ones, which the joins and sorts pay for in misses of the TLB). Moving
  // fails where a range spans mappings the system keeps apart; that part
  // is given back and the block's fresh pages serve there. Returns the
  // bytes moved.
  std::size_t Atrak(void* blokk, std::size_t meret) {
    char* const cel = static_cast<char*>(blokk);
    const std::size_t teljes_lapok = HatalmasLapraLe(meret);
    std::size_t atrakott = 0;
    std::lock_guard<std::mutex> lezarva(zar_);
    for (std::size_t hol = 0; hol < teljes_lapok;) {
      // The range with the most whole huge pages.
      auto legjobb = tartomanyok_.end();
      std::size_t legjobb_lapok = 0;
      for (auto it = tartomanyok_.begin(); it != tartomanyok_.end(); ++it) {
        const auto [eleje, vege] = HatalmasLapjai(it->first, it->second);
        const auto lapok = static_cast<std::size_t>(vege - eleje);
        if (lapok > legjobb_lapok) legjobb = it, legjobb_lapok = lapok;
      }
      if (legjobb == tartomanyok_.end()) break;
      char* const p = legjobb->first;
      const std::size_t teljes = legjobb->second;
      char* const eleje = HatalmasLapjai(p, teljes).first;
      const std::size_t hossz = std::min(legjobb_lapok, teljes_lapok - hol);
      tartomanyok_.erase(legjobb);
      if (eleje > p) tartomanyok_.emplace(p, static_cast<std::size_t>(eleje - p));
      if (eleje + hossz < p + teljes) tartomanyok_.emplace(eleje + hossz, static_cast<std::size_t>(p + teljes - (eleje + hossz)));
      if (::mremap(eleje, hossz, hossz, MREMAP_MAYMOVE | MREMAP_FIXED, cel + hol) == MAP_FAILED) {
        ::munmap(eleje, hossz);
      } else {
        atrakott += hossz;
      }
      hol += hossz;
    }
    return atrakott;
  }
  // Gives back at least `bajtok` of kept memory (or all of it), the
  // smallest ranges first: a block's fresh pages are new memory.
  void Visszaad(std::size_t bajtok) {
    std::lock_guard<std::mutex> lezarva(zar_);
    for (std::size_t visszaadott = 0; visszaadott < bajtok && !tartomanyok_.empty();) {
      auto legkisebb = tartomanyok_.begin();
      for (auto it = tartomanyok_.begin(); it != tartomanyok_.end(); ++it)
        if (it->second < legkisebb->second) legkisebb = it;
      ::munmap(legkisebb->first, legkisebb->second);
      visszaadott += legkisebb->second;
      tartomanyok_.erase(legkisebb);
    }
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
  // The whole huge pages of a range: [first, second).
  static std::pair<char*, char*> HatalmasLapjai(char* p, std::size_t meret) {
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t eleje = HatalmasLapraFel(a), vege = HatalmasLapraLe(a + meret);
    return {reinterpret_cast<char*>(eleje), reinterpret_cast<char*>(std::max(eleje, vege))};
  }

  std::mutex zar_;
  std::map<char*, std::size_t> tartomanyok_;  // start -> bytes
};

Tartalek& Tartalekok() {
  static Tartalek* t = new Tartalek;  // never destroyed: blocks may be freed at exit
  return *t;
}
#endif

#ifdef MADV_HUGEPAGE
// A block of `meret` bytes (from Kerekit) of its own mapping: a kept range
// that holds it, or a fresh mapping.
void* BlokkFoglal(std::size_t meret) {
  if (void* kesz = Tartalekok().Kivesz(meret)) return kesz;
  // A block smaller than a huge page could not use one: its mapping is
  // left where the system puts it (next to the last, which it then
  // extends rather than adding a mapping). A larger one is mapped one
  // huge page longer than needed, so that an aligned start lies inside;
  // the rest before and after is given back at once.
  const std::size_t kerek = meret < kHatalmasLap ? 0 : kHatalmasLap;
  void* terulet = ::mmap(nullptr, meret + kerek, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (terulet == MAP_FAILED) {  // the kept memory may be what is missing
    Tartalekok().Urit();
    terulet = ::mmap(nullptr, meret + kerek, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  }
  if (terulet == MAP_FAILED) throw std::bad_alloc();
  if (kerek == 0) {
    Tartalekok().Visszaad(meret);
    return terulet;
  }
  const auto kezd = reinterpret_cast<std::uintptr_t>(terulet);
  const std::uintptr_t eleje = HatalmasLapraFel(kezd);
  if (eleje > kezd) ::munmap(terulet, eleje - kezd);
  const std::uintptr_t vege = kezd + meret + kHatalmasLap;
  if (vege > eleje + meret) ::munmap(reinterpret_cast<void*>(eleje + meret), vege - (eleje + meret));
  // A hint: where the kernel declines, plain pages serve.
  ::madvise(reinterpret_cast<void*>(eleje), meret, MADV_HUGEPAGE);
  Tartalekok().Visszaad(meret - Tartalekok().Atrak(reinterpret_cast<void*>(eleje), meret));
  return reinterpret_cast<void*>(eleje);
}
#endif

}  // namespace

namespace nagy_foglalo {

void* Foglal(std::size_t bajtok) {
#ifdef MADV_HUGEPAGE  // Linux only; elsewhere the system decides alone
  if (bajtok >= kSajatLekepezes) {
    if (bajtok > static_cast<std::size_t>(-1) / 2) throw std::bad_alloc();
    const std::size_t meret = Kerekit(bajtok);
    return static_cast<char*>(BlokkFoglal(meret)) + KovetkezoSzin(bajtok, meret);
  }
#endif
  void* p = std::malloc(bajtok == 0 ? 1 : bajtok);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void Felszabadit(void* p, std::size_t bajtok) noexcept {
#ifdef MADV_HUGEPAGE
  if (bajtok >= kSajatLekepezes) {
    const auto blokk = reinterpret_cast<std::uintptr_t>(p) & ~std::uintptr_t{kSzinMax - 1};
    Tartalekok().Betesz(reinterpret_cast<void*>(blokk), Kerekit(bajtok));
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
