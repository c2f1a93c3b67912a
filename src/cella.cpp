// Cella packing and SzovegTar, the arena that owns every cell's bytes.
#include "cella.h"

#include <sys/mman.h>

#include <cassert>
#include <cstdint>

namespace {

// The store's memory: whole buffers handed over, arena blocks for small
// copied texts, and the records of long texts. Nothing moves once placed.
struct Tar {
  std::vector<NagyVektor<char>> pufferek;
  char* blokk_eleje = nullptr;
  std::size_t blokk_szabad = 0;
  std::deque<std::string_view> hosszuak;
  std::vector<std::pair<void*, std::size_t>> lekepezesek;
};

Tar& TarPeldany() {
  static Tar tar;
  return tar;
}

constexpr std::size_t kBlokkMeret = 64 * 1024;

}  // namespace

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
  tar.hosszuak.push_back(szoveg);
  return &tar.hosszuak.back();
}

const char* SzovegTar::Lekepez(int fd, std::size_t meret) {
  // Private and populated: the pages come from the page cache, without the
  // copy and the zeroed memory that reading into a buffer costs.
  void* p = ::mmap(nullptr, meret, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  if (p == MAP_FAILED) return nullptr;
  ::madvise(p, meret, MADV_SEQUENTIAL);
  TarPeldany().lekepezesek.emplace_back(p, meret);
  return static_cast<const char*>(p);
}

void SzovegTar::Elenged(const char* eleje, std::size_t hossz) {
  const auto a = reinterpret_cast<std::uintptr_t>(eleje);
  for (const auto& [p, meret] : TarPeldany().lekepezesek) {
    const auto m = reinterpret_cast<std::uintptr_t>(p);
    if (a < m || a + hossz > m + meret) continue;
    const std::uintptr_t lap = 4096;
    const std::uintptr_t tol = (a + lap - 1) & ~(lap - 1), ig = (a + hossz) & ~(lap - 1);
    // Read-only and never written: dropping the pages loses nothing.
    if (ig > tol) ::madvise(reinterpret_cast<void*>(tol), ig - tol, MADV_DONTNEED);
    return;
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
