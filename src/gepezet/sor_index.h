// SorIndex: an open-addressing hash index over row positions, and the
// de-duplication of a set of columns built on it.
//
// Invariants: positions are 0-based and below 2^32 - 1 (kUres marks an empty
// slot); the index is sized once, for a known count, and stays at most 3/4
// full; it holds positions and 32 bits of their hashes, never keys, so the
// caller supplies equality, which compares the full key.
//
// Cost: 8 bytes per slot, the slots the smallest power of two (16 or more)
// that holds 4/3 of the positions; a lookup is expected O(1), and a probe
// that misses mostly stays in the index. De-duplication is expected
// O(cells), with 8 bytes of hash and 1 byte of flag per row beside the index.
#ifndef KBEVAL_SOR_INDEX_H_
#define KBEVAL_SOR_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

#include "alap/elotoltes.h"
#include "alap/nagy_foglalo.h"
#include "cella/oszlop.h"

// Open-addressing hash index over positions (0-based, below 2^32 - 1), for
// de-duplication and joins. A slot holds 8 bytes: the position and 32 bits
// of its hash, so most probes that miss never leave the index. The caller
// supplies equality, which compares the full key.
class SorIndex {
 public:
  using Poz = std::uint32_t;
  static constexpr Poz kUres = std::numeric_limits<Poz>::max();
  static constexpr std::size_t kTavolsag = 16;  // rows fetched ahead

  explicit SorIndex(std::size_t elemek) {
    if (elemek >= kUres) throw std::bad_alloc();
    std::size_t meret = 16;
    int bitek = 4;
    for (; meret < elemek + elemek / 3; ++bitek) meret *= 2;  // at most 3/4 full
    helyek_.assign(meret, Hely{0, kUres});
    maszk_ = meret - 1;
    eltolas_ = 64 - bitek;
  }
  // The position stored for an equal key, or inserts `poz` and returns it.
  template <class Egyenlo>
  Poz KeresVagyBeszur(std::uint64_t hash, Poz poz, Egyenlo egyenlo) {
    const auto cimke = static_cast<std::uint32_t>(hash);
    for (std::size_t i = Kezdo(hash);; i = (i + 1) & maszk_) {
      Hely& h = helyek_[i];
      if (h.poz == kUres) {
        h = Hely{cimke, poz};
        return poz;
      }
      if (h.cimke == cimke && egyenlo(h.poz)) return h.poz;
    }
  }
  // The position stored for an equal key, or kUres.
  template <class Egyenlo>
  Poz Keres(std::uint64_t hash, Egyenlo egyenlo) const {
    const auto cimke = static_cast<std::uint32_t>(hash);
    for (std::size_t i = Kezdo(hash);; i = (i + 1) & maszk_) {
      const Hely& h = helyek_[i];
      if (h.poz == kUres) return kUres;
      if (h.cimke == cimke && egyenlo(h.poz)) return h.poz;
    }
  }

  // Starts fetching the slot where a probe for `hash` begins. Probes are
  // cache misses on large tables; fetching a few rows ahead overlaps them.
  void Elore(std::uint64_t hash) const { Elotolt(&helyek_[Kezdo(hash)]); }

 private:
  struct Hely {
    std::uint32_t cimke;
    Poz poz;
  };
  // The top bits of the product: every bit of the hash reaches them (keys
  // packed into their codes differ only in some middle bytes).
  std::size_t Kezdo(std::uint64_t hash) const { return (hash * 0x9e3779b97f4a7c15ull) >> eltolas_; }
  NagyVektor<Hely> helyek_;
  std::size_t maszk_;
  int eltolas_;
};

// The data rows of `t` that de-duplication keeps: of every group of
// cell-by-cell equal rows the last, in row order (a set without columns
// keeps its last row). Expected O(cells).
SorLista RedukaltSorok(const OszlopNezet& t);

#endif  // KBEVAL_SOR_INDEX_H_
