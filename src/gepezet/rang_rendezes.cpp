// The key order of a table's rows through the ranks of its columns'
// distinct cells.
#include "gepezet/rang_rendezes.h"

#include <algorithm>
#include <atomic>
#include <numeric>
#include <string_view>
#include <vector>

#include "alap/haladas.h"
#include "alap/szalak.h"
#include "gepezet/szeletek.h"

namespace {

// The distinct cells of a column, numbered as they first come, in an open
// hash table of (upper half of the hash, number + 1) words. Unlike
// SorIndex, which is sized once for a known count, it grows with the cells
// and stays at most half full (on SorIndex, rebuilt as it fills, the rank
// sort of `shapes` took 1.05x to 1.10x the time).
class CellaHalmaz {
 public:
  CellaHalmaz() : helyek_(std::size_t{1} << 10, 0) {}

  // The number of `c` of hash `h`, added first unless it is there. kTele,
  // adding nothing, when it is not there and the set holds `max` cells.
  static constexpr std::uint32_t kTele = ~std::uint32_t{0};
  std::uint32_t Felvesz(const Cella& c, std::uint64_t h, std::size_t max) {
    const std::size_t i = Hely(helyek_.data(), helyek_.size() - 1, cellak.data(), c, h);
    if (helyek_[i] != 0) return static_cast<std::uint32_t>((helyek_[i] & 0xffffffffu) - 1);
    return Uj(c, h, i, max);
  }

  // Writes the number of each of adat[eleje, veg) to szamok[i], adding
  // those not there, as Felvesz does. False when a cell does not fit.
  bool Szamoz(const Cella* adat, std::size_t eleje, std::size_t veg, std::size_t max, std::uint16_t* szamok) {
    // The cells found are most: their look-ups run on locals, which a new
    // cell, growing the set, renews.
    const std::uint64_t* helyek = helyek_.data();
    std::size_t maszk = helyek_.size() - 1;
    const Cella* bent = cellak.data();
    for (std::size_t s = eleje; s < veg; ++s) {
      const Cella c = adat[s];
      const std::uint64_t h = c.Hash();
      const std::size_t i = Hely(helyek, maszk, bent, c, h);
      if (helyek[i] != 0) {
        szamok[s] = static_cast<std::uint16_t>((helyek[i] & 0xffffffffu) - 1);
        continue;
      }
      const std::uint32_t szam = Uj(c, h, i, max);
      if (szam == kTele) return false;
      szamok[s] = static_cast<std::uint16_t>(szam);
      helyek = helyek_.data();
      maszk = helyek_.size() - 1;
      bent = cellak.data();
    }
    return true;
  }

  std::vector<Cella> cellak;  // by number

  std::uint64_t Hash(std::size_t szam) const { return hashek_[szam]; }

 private:
  // The slot of `c` of hash `h` among helyek[0, maszk], or the empty slot
  // where it would go.
  static std::size_t Hely(const std::uint64_t* helyek, std::size_t maszk, const Cella* bent, const Cella& c,
                          std::uint64_t h) {
    std::size_t i = h & maszk;
    for (std::uint64_t hely; (hely = helyek[i]) != 0; i = (i + 1) & maszk)
      if ((hely ^ h) >> 32 == 0 && bent[(hely & 0xffffffffu) - 1] == c) break;
    return i;
  }

  // Adds `c` of hash `h` at the empty slot `i`, as Felvesz does.
  std::uint32_t Uj(const Cella& c, std::uint64_t h, std::size_t i, std::size_t max) {
    if (cellak.size() >= max) return kTele;
    cellak.push_back(c);
    hashek_.push_back(h);
    helyek_[i] = (h >> 32 << 32) | cellak.size();
    const auto szam = static_cast<std::uint32_t>(cellak.size() - 1);
    if (cellak.size() * 2 > helyek_.size()) Novel();
    return szam;
  }

  void Novel() {
    std::fill(helyek_.begin(), helyek_.end(), 0);
    helyek_.resize(helyek_.size() * 2, 0);
    for (std::size_t k = 0; k < cellak.size(); ++k) {
      std::size_t i = hashek_[k] & (helyek_.size() - 1);
      while (helyek_[i] != 0) i = (i + 1) & (helyek_.size() - 1);
      helyek_[i] = (hashek_[k] >> 32 << 32) | (k + 1);
    }
  }

  std::vector<std::uint64_t> helyek_, hashek_;
};

// One column's distinct cells and the rank of each (by number). Its rows
// may be gathered in parts side by side (RangosSorrend): part 0 into
// `halmaz`, each later part into a set of its own, which then merges into
// `halmaz`; a row's number is the one its part's set gave it.
struct OszlopRangok {
  CellaHalmaz halmaz;
  NagyVektor<std::uint16_t> szamok;  // per row: the number of its cell in its part's set
  std::vector<std::uint32_t> rang;
  int bitek = 0;  // bits that hold every rank
  std::vector<CellaHalmaz> tovabbi;                 // the sets of parts 1, 2, ...
  std::vector<std::vector<std::uint32_t>> tovabbi_rang;  // their ranks, by their numbers
};

// The bits that hold the numbers 0 .. ertekek - 1.
int BitekKell(std::size_t ertekek) { return ertekek <= 1 ? 0 : 64 - __builtin_clzll(ertekek - 1); }

// The first this many rows of each column are looked at first: a column of
// more than half distinct cells among them is taken for one of many, and
// the ranks are given up before the rest is read.
constexpr std::size_t kMinta = std::size_t{1} << 14;

// At most this many distinct cells per column: their hash table then stays
// in the caches, and a rank takes at most 16 bits.
constexpr std::size_t kKulonbozoMax = std::size_t{1} << 16;
static_assert(kKulonbozoMax - 1 <= 0xffff, "a cell's number is kept in 16 bits (OszlopRangok::szamok)");

// The bits the columns need together as far as their parts tell: `osszes`
// holds each part's, `reszek` parts a column, and a column needs at least
// as many as its largest part.
int OsszesBitek(const std::vector<std::atomic<int>>& osszes, std::size_t reszek) {
  int kell = 0;
  for (std::size_t k = 0; k < osszes.size(); k += reszek) {
    int oszlop = 0;
    for (std::size_t j = k; j < k + reszek; ++j) oszlop = std::max(oszlop, osszes[j].load(std::memory_order_relaxed));
    kell += oszlop;
  }
  return kell;
}

// Adds the cells of rows [eleje, veg) of `adat` to `halmaz`, writes each
// row's number in it to szamok[row], and keeps `bitek` (the part's share of
// the budget) up to date. False when the set gets more than `max` distinct
// cells, or when `megall` is set or the columns together need more than
// `keret` bits (checked every kMinta rows).
bool CellakGyujt(const OszlopAdat& adat, std::size_t eleje, std::size_t veg, std::size_t max, CellaHalmaz& halmaz,
                 std::uint16_t* szamok, std::atomic<int>& bitek, const std::vector<std::atomic<int>>& osszes,
                 std::size_t reszek, int keret, const std::atomic<bool>& megall) {
  for (std::size_t i = eleje; i < veg;) {
    const std::size_t ig = std::min(veg, (i | (kMinta - 1)) + 1);
    if (!halmaz.Szamoz(adat.data(), i, ig, max, szamok)) return false;
    i = ig;
    if (megall.load(std::memory_order_relaxed)) return false;
    bitek.store(BitekKell(halmaz.cellak.size()), std::memory_order_relaxed);
    if (OsszesBitek(osszes, reszek) > keret) return false;
  }
  return true;
}

// Merges the sets of the column's later parts into `halmaz`: False when
// the column then has more than `max` distinct cells. Each later part's
// tovabbi_rang holds, for now, its cells' numbers in `halmaz`.
bool ReszeketEgyesit(OszlopRangok& o, std::size_t max) {
  o.tovabbi_rang.resize(o.tovabbi.size());
  for (std::size_t j = 0; j < o.tovabbi.size(); ++j) {
    const CellaHalmaz& h = o.tovabbi[j];
    std::vector<std::uint32_t>& szamok = o.tovabbi_rang[j];
    szamok.resize(h.cellak.size());
    for (std::size_t i = 0; i < h.cellak.size(); ++i) {
      szamok[i] = o.halmaz.Felvesz(h.cellak[i], h.Hash(i), max);
      if (szamok[i] == CellaHalmaz::kTele) return false;
    }
  }
  std::vector<CellaHalmaz>().swap(o.tovabbi);
  return true;
}

// Ranks the column's distinct cells by byte order. False when they are not
// prefix-free.
bool Rangsorol(OszlopRangok& o) {
  const std::vector<Cella>& cellak = o.halmaz.cellak;
  std::vector<std::uint32_t> sorrend(cellak.size());
  std::iota(sorrend.begin(), sorrend.end(), 0u);
  std::sort(sorrend.begin(), sorrend.end(), [&](std::uint32_t a, std::uint32_t b) {
    return SzovegHasonlit(cellak[a].Szoveg(), cellak[b].Szoveg()) < 0;
  });
  // Sorted, a set is prefix-free when no text is a prefix of the next: a
  // text that is a prefix of a later one is a prefix of all between.
  for (std::size_t i = 0; i + 1 < sorrend.size(); ++i) {
    const std::string_view x = cellak[sorrend[i]].Szoveg(), y = cellak[sorrend[i + 1]].Szoveg();
    if (y.substr(0, x.size()) == x) return false;
  }
  o.rang.resize(cellak.size());
  for (std::size_t i = 0; i < sorrend.size(); ++i) o.rang[sorrend[i]] = static_cast<std::uint32_t>(i);
  o.bitek = BitekKell(cellak.size());
  for (std::vector<std::uint32_t>& r : o.tovabbi_rang)
    for (std::uint32_t& szam : r) szam = o.rang[szam];
  return true;
}

// One stable counting pass of a radix sort of `be` into `ki` by bits
// [also, also + bitek), in slices side by side: each slice counts its
// digits, then moves its entries, in order, to places after those of the
// slices before it. The result does not depend on how [0, n) is cut.
// Returns where each digit's entries begin in `ki`, and n after the last.
std::vector<std::size_t> RadixLepes(const std::uint64_t* be, std::uint64_t* ki, std::size_t n, int also, int bitek) {
  const std::size_t vodrok = std::size_t{1} << bitek, maszk = vodrok - 1;
  const std::size_t db = std::min<std::size_t>(n / 16384 + 1, static_cast<std::size_t>(SzalSzam()) * 2);
  auto eleje = [&](std::size_t s) { return n * s / db; };
  std::vector<std::vector<std::size_t>> helyek(db, std::vector<std::size_t>(vodrok, 0));
  // The slice's bounds are held in locals: the counts and entries are
  // 64-bit, like the sizes the bounds are computed from, so through the
  // captured references every store would make the loop divide again.
  MunkakFuttat(db, [&](std::size_t s) {
    std::size_t* h = helyek[s].data();
    const std::size_t tol = eleje(s), ig = eleje(s + 1);
    for (std::size_t i = tol; i < ig; ++i) ++h[(be[i] >> also) & maszk];
  });
  std::vector<std::size_t> hatarok(vodrok + 1);
  std::size_t hely = 0;
  for (std::size_t v = 0; v < vodrok; ++v) {
    hatarok[v] = hely;
    for (std::size_t s = 0; s < db; ++s) {
      const std::size_t c = helyek[s][v];
      helyek[s][v] = hely;
      hely += c;
    }
  }
  hatarok[vodrok] = n;
  MunkakFuttat(db, [&](std::size_t s) {
    std::size_t* h = helyek[s].data();
    const std::size_t tol = eleje(s), ig = eleje(s + 1);
    for (std::size_t i = tol; i < ig; ++i) ki[h[(be[i] >> also) & maszk]++] = be[i];
  });
  return hatarok;
}

// Entries of one digit of the first pass that are sorted on with
// std::sort rather than by counting passes.
constexpr std::size_t kKisVodor = 32;

// Sorts e[0, n), entries whose bits from `felso` up are equal, by their
// bits [also, felso) and keeps entries equal there in their order: by
// counting passes through `seged` (n entries), small parts by std::sort.
// Entries are distinct (their row is in their lowest bits), so sorting
// them whole keeps that order too.
void VodrotRendez(std::uint64_t* e, std::size_t n, int also, int felso, std::uint64_t* seged) {
  if (n < 2 || felso <= also) return;
  if (n <= kKisVodor) {
    std::sort(e, e + n);
    return;
  }
  // Digits of at most 9 bits, 8 for parts of fewer than 256 entries, whose
  // passes cost more for counts than for entries: a part and its counts
  // stay in the core's own cache. (Parts of 270 to 940 entries, 25 bits:
  // 11 to 13 ns an entry against 14 to 15 by 8 bits; parts of 66 to 200:
  // 18 to 21 ns against 21 to 26 by 9.) Every digit is counted in one
  // sweep, and a digit that all entries share needs no pass.
  const int bitek = felso - also;
  const int szeles = n >= 256 ? 9 : 8;
  const int menetek = (bitek + szeles - 1) / szeles;
  const int szamjegy = (bitek + menetek - 1) / menetek;
  constexpr int kMenetekMax = (64 + 7) / 8;
  int eltolas[kMenetekMax];
  std::uint64_t maszk[kMenetekMax];
  std::uint32_t darab[kMenetekMax][std::size_t{1} << 9];
  for (int m = 0; m < menetek; ++m) {
    eltolas[m] = m * szamjegy;
    maszk[m] = (std::uint64_t{1} << std::min(szamjegy, bitek - eltolas[m])) - 1;
    std::fill(darab[m], darab[m] + maszk[m] + 1, 0);
  }
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t x = e[i] >> also;
    for (int m = 0; m < menetek; ++m) ++darab[m][(x >> eltolas[m]) & maszk[m]];
  }
  std::uint64_t* be = e;
  std::uint64_t* ki = seged;
  for (int m = 0; m < menetek; ++m) {
    std::uint32_t* d = darab[m];
    bool egy = false;
    for (std::uint64_t v = 0; v <= maszk[m] && !egy; ++v) egy = d[v] == n;
    if (egy) continue;
    std::uint32_t hely = 0;
    for (std::uint64_t v = 0; v <= maszk[m]; ++v) {
      const std::uint32_t c = d[v];
      d[v] = hely;
      hely += c;
    }
    const int a = also + eltolas[m];
    for (std::size_t i = 0; i < n; ++i) ki[d[(be[i] >> a) & maszk[m]]++] = be[i];
    std::swap(be, ki);
  }
  if (be != e) std::copy(be, be + n, e);
}

// Sorts e[0, n) by bits [also, felso), stably, through `seged` (n
// entries): passes of up to 11 bits, each on all threads. Returns where the
// sorted entries ended, e or seged.
std::uint64_t* MenetekkelRendez(std::uint64_t* e, std::uint64_t* seged, std::size_t n, int also, int felso) {
  if (felso <= also) return e;
  const int menetek = (felso - also + 10) / 11;
  const int szamjegy = (felso - also + menetek - 1) / menetek;
  std::uint64_t* be = e;
  std::uint64_t* ki = seged;
  for (int a = also; a < felso; a += szamjegy) {
    RadixLepes(be, ki, n, a, std::min(szamjegy, felso - a));
    std::swap(be, ki);
  }
  return be;
}

}  // namespace

bool RangosSorrend(const OszlopNezet& t, bool normalizal, SorLista& sorrend) {
  sorrend.clear();
  const std::size_t n = ListazhatoSorok(t);
  const int oszlopok = t.oszlop_szam;
  if (n == 0 || oszlopok == 0) return false;
  const int sor_bitek = BitekKell(n);
  const int keret = 64 - sor_bitek;  // bits left for the ranks
  const std::size_t max = std::min(std::max<std::size_t>(n / 8, 1), kKulonbozoMax);
  std::vector<OszlopRangok> rangok(static_cast<std::size_t>(oszlopok));
  const std::size_t minta = std::min(n, kMinta);
  const std::size_t minta_max = minta == kMinta ? std::min(max, kMinta / 2) : max;
  // The rows after the leading ones go in parts of a column each, as many
  // as make the pieces share out evenly over the threads: three columns on
  // two threads as whole columns kept one thread waiting for a third of the
  // time (16.1 ms on one thread, 10.8 on two).
  const std::size_t szalak = static_cast<std::size_t>(SzalSzam());
  std::size_t reszek = 1;
  while (reszek < szalak && (rangok.size() * reszek) % szalak != 0) ++reszek;
  reszek = std::max<std::size_t>(std::min(reszek, (n - minta) >> 16), 1);
  std::vector<std::size_t> hatar(reszek + 1);  // part j: rows [hatar[j], hatar[j + 1]) (part 0 from 0)
  for (std::size_t j = 1; j < reszek; ++j) hatar[j] = minta + (n - minta) * j / reszek;
  hatar[reszek] = n;
  std::vector<std::atomic<int>> bitek(rangok.size() * reszek);
  for (std::atomic<int>& b : bitek) b.store(0);
  std::atomic<bool> megall{false};
  // First the leading rows of every column, then the rest, then the ranks;
  // any column that fails stops the others.
  MunkakFuttat(rangok.size(), [&](std::size_t k) {
    OszlopRangok& o = rangok[k];
    o.szamok = NyersVektor<std::uint16_t>(n);
    o.tovabbi.resize(reszek - 1);
    if (!CellakGyujt(*t.cella[k].adat, 0, minta, minta_max, o.halmaz, o.szamok.data(), bitek[k * reszek], bitek,
                     reszek, keret, megall))
      megall.store(true, std::memory_order_relaxed);
  });
  if (megall.load()) return false;
  MunkakFuttat(rangok.size() * reszek, [&](std::size_t d) {
    const std::size_t k = d / reszek, j = d % reszek;
    OszlopRangok& o = rangok[k];
    if (!CellakGyujt(*t.cella[k].adat, j == 0 ? minta : hatar[j], hatar[j + 1], max,
                     j == 0 ? o.halmaz : o.tovabbi[j - 1], o.szamok.data(), bitek[d], bitek, reszek, keret, megall))
      megall.store(true, std::memory_order_relaxed);
  });
  if (megall.load()) return false;
  MunkakFuttat(rangok.size(), [&](std::size_t k) {
    if (!ReszeketEgyesit(rangok[k], max) || !Rangsorol(rangok[k])) megall.store(true, std::memory_order_relaxed);
  });
  if (megall.load()) return false;
  HaladasRendezesResz(n, 4);
  int kulcs_bitek = 0;
  for (const OszlopRangok& o : rangok) kulcs_bitek += o.bitek;
  if (kulcs_bitek > keret) return false;

  // Each row as its ranks, column 0 highest, and its row number below them:
  // the rank of the number its cell got while the cells were gathered (a
  // second look-up of every cell in the sets took a fifth of the sort).
  NagyVektor<std::uint64_t> elemek(n);
  SzeletenkentFuttat(n, 1 << 14, [&](std::size_t eleje, std::size_t veg) {
    for (std::size_t s = eleje; s < veg; ++s) elemek[s] = 0;
    for (const OszlopRangok& o : rangok) {
      const std::uint16_t* szamok = o.szamok.data();
      const int bit = o.bitek;
      for (std::size_t j = 0; j < reszek; ++j) {
        const std::uint32_t* rang = j == 0 ? o.rang.data() : o.tovabbi_rang[j - 1].data();
        const std::size_t tol = std::max(eleje, hatar[j]), ig = std::min(veg, hatar[j + 1]);
        for (std::size_t s = tol; s < ig; ++s) elemek[s] = (elemek[s] << bit) | rang[szamok[s]];
      }
    }
    for (std::size_t s = eleje; s < veg; ++s) elemek[s] = (elemek[s] << sor_bitek) | s;
  });
  for (OszlopRangok& o : rangok) NagyVektor<std::uint16_t>().swap(o.szamok);
  // Entries are made in row order and every pass is stable, so rows of
  // equal ranks stay in row order: only the ranks' bits need passes. On
  // one thread, and for ranks of up to three passes, passes over the whole
  // table by digits of up to 11 bits. Four such passes scale badly on more
  // threads (the slices of each digit are written by all threads at once:
  // a million rows of 36 bits took 18.5 ms on one thread, 15 to 17 ms on
  // two). There, one pass by the highest 11 bits, then each digit's
  // entries on their own, in the cache, side by side (two threads 12.3 ms;
  // one thread 22.5 ms; for 19 to 30 bits on two threads 6.0 to 9.2 ms
  // against 5.7 to 6.4 by passes over the whole table, hence not there); a
  // digit that holds a large share of the rows (few distinct cells in the
  // first columns) by passes over it on all threads.
  const int felso = sor_bitek + kulcs_bitek;
  if (kulcs_bitek > 0 && (SzalSzam() == 1 || kulcs_bitek <= 3 * 11)) {
    NagyVektor<std::uint64_t> masik(n);
    if (MenetekkelRendez(elemek.data(), masik.data(), n, sor_bitek, felso) != elemek.data()) elemek.swap(masik);
  } else if (kulcs_bitek > 0) {
    const int elso = std::min(kulcs_bitek, 11);
    NagyVektor<std::uint64_t> masik(n);
    const std::vector<std::size_t> hatarok = RadixLepes(elemek.data(), masik.data(), n, felso - elso, elso);
    elemek.swap(masik);
    const int also = sor_bitek, vodor_felso = felso - elso;
    const std::size_t vodrok = hatarok.size() - 1;
    const std::size_t nagy = std::max<std::size_t>(n / (4 * static_cast<std::size_t>(SzalSzam())), 1 << 16);
    // Runs of neighbouring digits of about equal size, the large ones
    // apart.
    std::vector<std::pair<std::size_t, std::size_t>> munkak;  // first digit, end digit
    std::vector<std::size_t> nagyok;
    for (std::size_t v = 0; v < vodrok;) {
      if (hatarok[v + 1] - hatarok[v] > nagy) {
        nagyok.push_back(v++);
        continue;
      }
      std::size_t w = v + 1;
      while (w < vodrok && hatarok[w + 1] - hatarok[v] <= nagy && hatarok[w + 1] - hatarok[w] <= nagy) ++w;
      munkak.emplace_back(v, w);
      v = w;
    }
    MunkakFuttat(munkak.size(), [&](std::size_t m) {
      const auto [tol, ig] = munkak[m];
      std::size_t legnagyobb = 0;
      for (std::size_t v = tol; v < ig; ++v) legnagyobb = std::max(legnagyobb, hatarok[v + 1] - hatarok[v]);
      std::vector<std::uint64_t> seged(legnagyobb);
      for (std::size_t v = tol; v < ig; ++v)
        VodrotRendez(elemek.data() + hatarok[v], hatarok[v + 1] - hatarok[v], also, vodor_felso, seged.data());
    });
    for (const std::size_t v : nagyok) {
      std::uint64_t* const e = elemek.data() + hatarok[v];
      const std::size_t db = hatarok[v + 1] - hatarok[v];
      const std::uint64_t* kesz = MenetekkelRendez(e, masik.data() + hatarok[v], db, also, vodor_felso);
      if (kesz != e) std::copy(kesz, kesz + db, e);
    }
  }
  HaladasRendezesResz(n, 3);
  const std::uint64_t sor_maszk = (std::uint64_t{1} << sor_bitek) - 1;
  if (!normalizal) {
    sorrend.resize(n);
    SzeletenkentFuttat(n, 1 << 14, [&](std::size_t eleje, std::size_t veg) {
      for (std::size_t i = eleje; i < veg; ++i) sorrend[i] = static_cast<Sorszam>(elemek[i] & sor_maszk);
    });
    return true;
  }
  // Equal ranks, equal rows: the last of each run stays.
  sorrend = SorokAhol(n, [&](std::size_t i) { return i + 1 == n || (elemek[i] >> sor_bitek) != (elemek[i + 1] >> sor_bitek); });
  SzeletenkentFuttat(sorrend.size(), 1 << 14, [&](std::size_t eleje, std::size_t veg) {
    for (std::size_t j = eleje; j < veg; ++j) sorrend[j] = static_cast<Sorszam>(elemek[sorrend[j]] & sor_maszk);
  });
  return true;
}
