// KulcsIndex: the hash index of the join, over the positions of a key (the
// cells of some columns read through a list of rows), with the count of
// each key's positions and the chain of them; and the probe that runs
// another key past it, fetching ahead (Probal).
//
// Invariants: one slot per distinct key, holding the key as KulcsKep, its
// first position and its count; the chain of a key lists its positions in
// ascending order; two keys are equal when their cells are (same bytes,
// column by column). The index does not depend on the number of threads
// that built it, nor on the parts it is split into. Positions are below
// 2^32 - 1 (kNincs marks none). The cells and lists of rows a key reads
// belong to the caller and must outlive the index.
//
// Cost: building O(n) expected, on all threads for large keys: 8 bytes of
// hash per position for a moment, then 24 bytes per slot (about 4/3 slot
// per position), 4 bytes of chain per position, and for indexes of up to
// 2^18 positions a filter of 16 to 32 bits per position. A probe is
// expected O(1); a probe of a key that fits in two words reads one slot,
// and one that the filter rejects reads none.
#ifndef KBEVAL_KULCS_INDEX_H_
#define KBEVAL_KULCS_INDEX_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "alap/elotoltes.h"
#include "alap/nagy_foglalo.h"
#include "cella/oszlop.h"
#include "gepezet/sor_index.h"
#include "gepezet/szeletek.h"

// One column of a key, read through a list of rows: the cell of position i
// is cellak[sorok[i]].
struct KulcsResz {
  const Cella* cellak;
  const Sorszam* sorok;
  const Cella& operator[](std::size_t i) const { return cellak[sorok[i]]; }
};
using Kulcs = std::vector<KulcsResz>;

// A key as the index holds it. A key that fits in two words is held there
// exactly: one cell of up to 15 bytes (its first 8 bytes; the rest above
// its length), or two cells of up to 7 bytes (their words, which stand for
// their texts). Keys of one width fit alike, so two of them are equal
// exactly when their words are. Any other key is held as a hash of its
// cells, and a second word that no fitting key has.
struct KulcsKep {
  std::uint64_t a, b;
  bool operator==(const KulcsKep&) const = default;
};
constexpr std::uint64_t kNemFer = 2;  // b of a key that does not fit

// Mixes two words into a hash of 64 bits.
inline std::uint64_t Kever(std::uint64_t a, std::uint64_t b) {
  __extension__ typedef unsigned __int128 Szo128;
  const Szo128 r = static_cast<Szo128>(a ^ 0xa0761d6478bd642full) * (b ^ 0xe7037ed1a0b428dbull);
  return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
}

// The key at position i as the index holds it.
[[gnu::always_inline]] inline KulcsKep KepOf(const Kulcs& kulcs, std::size_t i) {
  if (kulcs.size() == 1) {
    const Cella& c = kulcs[0][i];
    if (c.Rovid_e()) return {c.Szo(), 0};
    const std::string_view sz = c.Szoveg();
    if (sz.size() < 16)  // 8 to 15 bytes: the length is 8 or more, never 0 or kNemFer
      return {Bajtok8(sz.data(), 8), (Bajtok8(sz.data() + 8, sz.size() - 8) << 8) | sz.size()};
  } else if (kulcs.size() == 2) {
    const Cella& c = kulcs[0][i];
    const Cella& d = kulcs[1][i];
    if (c.Rovid_e() && d.Rovid_e()) return {c.Szo(), d.Szo()};  // bit 0 set, or 0: never kNemFer
  }
  std::uint64_t h = 0;
  for (const KulcsResz& r : kulcs) h = HashKombinal(h, r[i].Hash());
  return {h, kNemFer};
}

// The hash of a key as held.
inline std::uint64_t KodOf(const KulcsKep& k) { return Kever(k.a, k.b); }

// Whether the key of `a` at position i equals the key of `b` at j, cell by
// cell. REQUIRES: keys of one width.
inline bool KulcsEgyenlo(const Kulcs& a, std::size_t i, const Kulcs& b, std::size_t j) {
  for (std::size_t x = 0; x < a.size(); ++x)
    if (a[x][i] != b[x][j]) return false;
  return true;
}

// A hash index over the positions 0..n-1 of a key: one slot per distinct
// key, which holds the key (KulcsKep), its first position and how many
// positions have it; the positions of one key are chained in order. A
// probe of a key that fits in two words reads one slot and nothing else.
// Large indexes are split by a hash of the key into parts built side by
// side: all positions of one key fall into one part, so the index is the
// same however many parts it has.
class KulcsIndex {
 public:
  // A position, and the mark of none.
  using Poz = SorIndex::Poz;
  static constexpr Poz kNincs = SorIndex::kUres;

  struct Hely {
    KulcsKep kep;
    Poz elso;   // the first position of the key; kNincs in an empty slot
    Poz darab;  // how many positions have it
  };

  // Indexes positions 0..n-1 of `kulcs`, on all threads when n is large.
  // The same index on any number of threads.
  KulcsIndex(Kulcs kulcs, std::size_t n);

  // The slot of the key equal to `masik`'s at position i (held as `kep`,
  // whose hash is `kod`): its first position is kNincs when there is none.
  const Hely& Keres(const Kulcs& masik, std::size_t i, const KulcsKep& kep, std::uint64_t kod) const {
    const Resz_& resz = reszek_[Resz(kod)];
    return resz.helyek[resz.Hol(kod, kep, [&](Poz m) { return KulcsEgyenlo(kulcs_, m, masik, i); })];
  }
  // Whether a key whose hash is `kod` may be held. A small index keeps a
  // filter of its keys (two bits in one word per key) that stays in the
  // cache: a large table run past a small index mostly misses, and a miss
  // the filter rejects reads no slot (each a cache miss, and a probe that
  // misses runs on to an empty slot).
  bool Lehet(std::uint64_t kod) const {
    if (szuro_.empty()) return true;
    const std::uint64_t h = kod * kSzuroSzorzo;
    const std::uint64_t maszk = SzuroMaszk(h);
    return (szuro_[h >> (64 - szuro_bitek_)] & maszk) == maszk;
  }
  // The slot a rejected key would get: empty.
  static constexpr Hely kUresHely{{0, 0}, kNincs, 0};
  // Starts fetching the slot where a probe for `kod` begins. Probes are
  // cache misses on large tables; fetching a few rows ahead overlaps them.
  void Elore(std::uint64_t kod) const {
    const Resz_& resz = reszek_[Resz(kod)];
    Elotolt(&resz.helyek[resz.Kezdo(kod)]);
  }
  // The chains: per position, the next position of its key, or kNincs.
  const Poz* Lanc() const { return kovetkezo_.data(); }
  // Whether every key is at one position only.
  bool Egyedi_e() const { return egyedi_; }

 private:
  // One part: open addressing over slots, at most 3/4 full.
  struct Resz_ {
    Resz_() = default;
    explicit Resz_(std::size_t elemek) : helyek(std::max<std::size_t>(elemek + elemek / 3 + 1, 4), Hely{{0, 0}, kNincs, 0}) {}
    // Where a probe for `kod` begins: the top bits of a product, scaled
    // to the slots (every bit of the hash reaches them).
    std::size_t Kezdo(std::uint64_t kod) const {
      __extension__ typedef unsigned __int128 Szo128;
      return static_cast<std::size_t>((static_cast<Szo128>(kod * 0x9e3779b97f4a7c15ull) * helyek.size()) >> 64);
    }
    // The slot of the key, or the empty slot where it would go. A key that
    // does not fit is compared through a position of it (`egyenlo`).
    template <class Egyenlo>
    std::size_t Hol(std::uint64_t kod, const KulcsKep& kep, Egyenlo egyenlo) const {
      for (std::size_t i = Kezdo(kod);;) {
        const Hely& h = helyek[i];
        if (h.elso == kNincs || (h.kep == kep && (kep.b != kNemFer || egyenlo(h.elso)))) return i;
        if (++i == helyek.size()) i = 0;
      }
    }
    NagyVektor<Hely> helyek;
  };

  // The part of a hash: bits that the slots within a part do not use.
  std::size_t Resz(std::uint64_t kod) const {
    return resz_bitek_ == 0 ? 0 : ((kod * 0xd6e8feb86659fd93ull) >> 32) & ((std::size_t{1} << resz_bitek_) - 1);
  }

  // Puts position i (its hash kodok[i]) in front of its key's chain in
  // `resz`; `kov` gets the position that was in front (kNincs: none).
  // Returns whether the key was new.
  bool Felvesz(Resz_& resz, const NagyVektor<std::uint64_t>& kodok, std::size_t i, Poz& kov);

  // Indexes of up to this many positions keep a filter (of at most 512 KiB).
  static constexpr std::size_t kSzuroPoziciok = std::size_t{1} << 18;
  static constexpr std::uint64_t kSzuroSzorzo = 0xbf58476d1ce4e5b9ull;
  // The filter's word is read from the top bits of the product, its two
  // bits from the lowest twelve.
  static std::uint64_t SzuroMaszk(std::uint64_t h) {
    return (std::uint64_t{1} << (h & 63)) | (std::uint64_t{1} << ((h >> 6) & 63));
  }

  Kulcs kulcs_;
  int resz_bitek_ = 0;
  int szuro_bitek_ = 0;
  NagyVektor<std::uint64_t> szuro_;  // empty: no filter
  bool egyedi_ = true;
  std::vector<Resz_> reszek_;
  NagyVektor<Poz> kovetkezo_;
};

// Calls fn(i, hely) for every position i in [eleje, veg) of `kulcs`, in
// order, with the slot of the equal key in `index`. A key read through a
// list of rows lies all over memory, and so does its slot: the cells are
// fetched three steps ahead, the texts of longer cells two, and the slot
// one, so that the misses overlap.
template <class Fn>
void Probal(const KulcsIndex& index, const Kulcs& kulcs, std::size_t eleje, std::size_t veg, Fn fn) {
  constexpr std::size_t kT = 8;
  KulcsKep kepek[kT];
  std::uint64_t kodok[kT];
  bool lehet[kT];
  auto cellat_hoz = [&](std::size_t i) {
    if (i < veg)
      for (const KulcsResz& r : kulcs) Elotolt(&r[i]);
  };
  auto szoveget_hoz = [&](std::size_t i) {
    if (i < veg)
      for (const KulcsResz& r : kulcs)
        if (!r[i].Rovid_e()) Elotolt(r[i].Szoveg().data());
  };
  auto kulcsot_hoz = [&](std::size_t i) {
    if (i >= veg) return;
    kepek[i % kT] = KepOf(kulcs, i);
    kodok[i % kT] = KodOf(kepek[i % kT]);
    lehet[i % kT] = index.Lehet(kodok[i % kT]);
    if (lehet[i % kT]) index.Elore(kodok[i % kT]);
  };
  for (std::size_t i = eleje; i < eleje + 3 * kT; ++i) cellat_hoz(i);
  for (std::size_t i = eleje; i < eleje + 2 * kT; ++i) szoveget_hoz(i);
  for (std::size_t i = eleje; i < eleje + kT; ++i) kulcsot_hoz(i);
  for (std::size_t i = eleje; i < veg; ++i) {
    const KulcsKep kep = kepek[i % kT];
    const std::uint64_t kod = kodok[i % kT];
    const bool lehet_e = lehet[i % kT];
    cellat_hoz(i + 3 * kT);
    szoveget_hoz(i + 2 * kT);
    kulcsot_hoz(i + kT);
    fn(i, lehet_e ? index.Keres(kulcs, i, kep, kod) : KulcsIndex::kUresHely);
  }
}

#endif  // KBEVAL_KULCS_INDEX_H_
