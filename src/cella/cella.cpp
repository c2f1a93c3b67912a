// Cella packing and SzovegTar, the arena that owns every cell's bytes.
#include "cella/cella.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "alap/szalak.h"

namespace {

// The store's memory: whole buffers handed over, arena blocks for small
// copied texts, and the records of long texts. Nothing moves once placed.
struct Tar {
  std::vector<NagyVektor<char>> pufferek;
  char* blokk_eleje = nullptr;
  std::size_t blokk_szabad = 0;
  std::deque<std::string_view> hosszuak;
  std::mutex hosszuak_zar;  // cells of huge texts may be made on several threads at once
  std::vector<std::pair<void*, std::size_t>> lekepezesek;
};

Tar& TarPeldany() {
  static Tar tar;
  return tar;
}

constexpr std::size_t kBlokkMeret = 64 * 1024;

// The least a part of the file populated on a thread of its own holds.
constexpr std::size_t kFeltoltesResz = std::size_t{4} << 20;

// The system's page size (at least kLapMin once GepEllenoriz() has passed).
std::uintptr_t LapMeret() {
  static const std::uintptr_t lap = [] {
    const long n = ::sysconf(_SC_PAGESIZE);
    return n > 0 ? static_cast<std::uintptr_t>(n) : kLapMin;
  }();
  return lap;
}

// Whether `p` fits in the bits a cell keeps of an address.
bool CimElfer_e(const void* p) { return (reinterpret_cast<std::uintptr_t>(p) >> kCimBitek) == 0; }

// Hints about pages of a mapping. Where madvise is missing, the POSIX call
// takes them (it may ignore them, which costs memory or speed, not results).
enum class Tanacs { kSorban, kNemKell };

void Tanacsol(void* p, std::size_t hossz, Tanacs tanacs) {
#if defined(MADV_SEQUENTIAL) && defined(MADV_DONTNEED)
  ::madvise(p, hossz, tanacs == Tanacs::kSorban ? MADV_SEQUENTIAL : MADV_DONTNEED);
#else
  ::posix_madvise(p, hossz, tanacs == Tanacs::kSorban ? POSIX_MADV_SEQUENTIAL : POSIX_MADV_DONTNEED);
#endif
}

}  // namespace

Allapot GepEllenoriz() {
  char szoveg[160];
  const std::uintptr_t lap = LapMeret();
  if (lap < kLapMin || (lap & (lap - 1)) != 0) {
    std::snprintf(szoveg, sizeof szoveg, "Nem futhat ezen a gepen: a lapmeret %zu bajt, legalabb %zu kell",
                  static_cast<std::size_t>(lap), static_cast<std::size_t>(kLapMin));
    return Allapot::Hiba(szoveg);
  }
  // Cells point into the heap and into mappings (of the file, and of large
  // blocks); the stack lies highest of all on the usual layouts.
  const int helyi = 0;
  void* kicsi = std::malloc(64);
  void* lekepezes = ::mmap(nullptr, lap, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  const void* cimek[] = {&helyi, kicsi, lekepezes == MAP_FAILED ? nullptr : lekepezes};
  const void* rossz = nullptr;
  for (const void* c : cimek)
    if (!CimElfer_e(c)) rossz = c;
  std::free(kicsi);
  if (lekepezes != MAP_FAILED) ::munmap(lekepezes, lap);
  if (rossz != nullptr) {
    std::snprintf(szoveg, sizeof szoveg, "Nem futhat ezen a gepen: a %p cim nem fer el %d biten", rossz,
                  kCimBitek);
    return Allapot::Hiba(szoveg);
  }
  return Allapot::Jo();
}

std::uint64_t Cella::HatalmasCella(std::string_view szoveg) {
  const std::string_view* rekord = SzovegTar::HosszuFelvesz(szoveg);
  return (reinterpret_cast<std::uint64_t>(rekord) << kCimEltolas) | (kHosszu << 1);
}

Cella SzovegTar::Felvesz(std::string_view szoveg) {
  if (szoveg.size() <= Cella::kRovidMax) return Cella::Tarolt(szoveg);  // held in the cell
  Tar& tar = TarPeldany();
  if (szoveg.size() > kBlokkMeret / 4) {
    NagyVektor<char> puffer(szoveg.begin(), szoveg.end());
    const char* p = Atvesz(std::move(puffer));
    return Cella::Tarolt(std::string_view(p, szoveg.size()));
  }
  if (tar.blokk_szabad < szoveg.size()) {
    tar.pufferek.emplace_back(kBlokkMeret);
    tar.blokk_eleje = tar.pufferek.back().data();
    tar.blokk_szabad = kBlokkMeret;
  }
  char* p = tar.blokk_eleje;
  std::memcpy(p, szoveg.data(), szoveg.size());
  tar.blokk_eleje += szoveg.size();
  tar.blokk_szabad -= szoveg.size();
  return Cella::Tarolt(std::string_view(p, szoveg.size()));
}

const char* SzovegTar::Atvesz(NagyVektor<char> puffer) {
  Tar& tar = TarPeldany();
  tar.pufferek.push_back(std::move(puffer));
  return tar.pufferek.back().data();
}

const std::string_view* SzovegTar::HosszuFelvesz(std::string_view szoveg) {
  Tar& tar = TarPeldany();
  const std::lock_guard<std::mutex> zar(tar.hosszuak_zar);
  tar.hosszuak.push_back(szoveg);
  return &tar.hosszuak.back();
}

const char* SzovegTar::Lekepez(int fd, std::size_t meret) {
  // Private and populated: the pages come from the page cache, without the
  // copy and the zeroed memory that reading into a buffer costs. Where
  // mappings cannot be populated up front, the pages fault in as read.
  // Populating maps the cached pages one by one (about 8 ms for 70 MB): on
  // more than one thread a large file is populated in parts side by side.
  int jelzok = MAP_PRIVATE;
#ifdef MADV_POPULATE_READ
  const bool reszenkent = SzalSzam() > 1 && meret >= 2 * kFeltoltesResz;
#else
  const bool reszenkent = false;
#endif
#ifdef MAP_POPULATE
  if (!reszenkent) jelzok |= MAP_POPULATE;
#endif
  void* p = ::mmap(nullptr, meret, PROT_READ, jelzok, fd, 0);
  if (p == MAP_FAILED) return nullptr;
#ifdef MADV_POPULATE_READ
  if (reszenkent) {
    const std::uintptr_t lap = LapMeret();
    const std::size_t db = std::min<std::size_t>(meret / kFeltoltesResz, 2 * static_cast<std::size_t>(SzalSzam()));
    char* const eleje = static_cast<char*>(p);
    MunkakFuttat(db, [&](std::size_t i) {
      const std::size_t tol = (meret * i / db) & ~(lap - 1);
      const std::size_t ig = i + 1 == db ? meret : (meret * (i + 1) / db) & ~(lap - 1);
      // A refusal (an older system, a file cut short meanwhile) leaves the
      // pages to fault in as read, as without populating.
      (void)::madvise(eleje + tol, ig - tol, MADV_POPULATE_READ);
    });
  }
#endif
  Tanacsol(p, meret, Tanacs::kSorban);
  TarPeldany().lekepezesek.emplace_back(p, meret);
  return static_cast<const char*>(p);
}

namespace {

// The whole pages of [eleje, eleje + hossz) when those bytes lie in a
// mapping made by Lekepez(); an empty range otherwise.
std::pair<std::uintptr_t, std::uintptr_t> LekepezettLapok(const char* eleje, std::size_t hossz) {
  const auto a = reinterpret_cast<std::uintptr_t>(eleje);
  for (const auto& [p, meret] : TarPeldany().lekepezesek) {
    const auto m = reinterpret_cast<std::uintptr_t>(p);
    if (a < m || a + hossz > m + meret) continue;
    const std::uintptr_t lap = LapMeret();
    const std::uintptr_t tol = (a + lap - 1) & ~(lap - 1), ig = (a + hossz) & ~(lap - 1);
    if (ig > tol) return {tol, ig};
    break;
  }
  return {0, 0};
}

}  // namespace

void SzovegTar::Elenged(const char* eleje, std::size_t hossz) {
  const auto [tol, ig] = LekepezettLapok(eleje, hossz);
  // Read-only and never written: dropping the pages loses nothing.
  if (ig > tol) Tanacsol(reinterpret_cast<void*>(tol), ig - tol, Tanacs::kNemKell);
}

bool SzovegTar::Elengedheto(const char* eleje, std::size_t hossz) {
  const auto [tol, ig] = LekepezettLapok(eleje, hossz);
  return ig > tol;
}

void SzovegTar::Athelyez(Cella* cellak, std::size_t db, const char* regi, std::size_t hossz, const char* uj) {
  const auto tol = reinterpret_cast<std::uint64_t>(regi);
  const auto ide = reinterpret_cast<std::uint64_t>(uj);
  constexpr std::uint64_t kAlso = (std::uint64_t{1} << Cella::kCimEltolas) - 1;
  for (std::size_t i = 0; i < db; ++i) {
    const std::uint64_t w = cellak[i].szo_;
    if ((w & 1) != 0 || w == 0 || ((w >> 1) & Cella::kHosszMaszk) == Cella::kHosszu) continue;
    const std::uint64_t cim = w >> Cella::kCimEltolas;
    if (cim - tol < hossz) cellak[i].szo_ = ((cim - tol + ide) << Cella::kCimEltolas) | (w & kAlso);
  }
}

void SzovegTar::Urit() {
  Tar& tar = TarPeldany();
  for (const auto& [p, meret] : tar.lekepezesek) ::munmap(p, meret);
  tar.lekepezesek.clear();
  tar.pufferek.clear();
  tar.hosszuak.clear();
  tar.blokk_eleje = nullptr;
  tar.blokk_szabad = 0;
}
