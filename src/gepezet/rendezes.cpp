// The key sort of a table's data rows, and the order of the rows that
// survive de-duplication.
#include "gepezet/rendezes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "gepezet/rang_rendezes.h"
#include "alap/elotoltes.h"
#include "alap/haladas.h"
#include "alap/szalak.h"
#include "gepezet/szeletek.h"

namespace {

// Walks the key of one row (its cells joined) in pieces, from byte
// `eltolas` of the key on.
struct KulcsKurzor {
  const OszlopNezet& t;
  std::size_t sor;
  int oszlop = 0;
  std::string_view darab;

  KulcsKurzor(const OszlopNezet& nezet, std::size_t s, std::size_t eltolas) : t(nezet), sor(s) {
    // Whole cells before `eltolas` are passed by their lengths alone.
    while (oszlop < t.oszlop_szam) {
      const std::string_view sz = (*t.cella[oszlop++].adat)[sor].Szoveg();
      if (eltolas < sz.size()) {
        darab = sz.substr(eltolas);
        break;
      }
      eltolas -= sz.size();
    }
    Tovabb();
  }
  // Moves to the next non-empty piece; false at the end of the key.
  bool Tovabb() {
    while (darab.empty()) {
      if (oszlop >= t.oszlop_szam) return false;
      darab = (*t.cella[oszlop++].adat)[sor].Szoveg();
    }
    return true;
  }
};

// How many of the first `n` bytes at `a` and `b` are equal before the first
// that differs; `n` when none does. Eight bytes at a time: the lowest set
// bit of the difference of two little-endian words is in its first
// differing byte.
std::size_t EgyezoBajtok(const char* a, const char* b, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t u, v;
    std::memcpy(&u, a + i, 8);
    std::memcpy(&v, b + i, 8);
    if (u != v) return i + static_cast<std::size_t>(__builtin_ctzll(u ^ v)) / 8;
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// Compares the keys of rows x and y from byte `eltolas` on (the bytes
// before it being equal, or of no interest).
int KulcsHasonlit(const OszlopNezet& t, std::size_t x, std::size_t y, std::size_t eltolas) {
  KulcsKurzor a(t, x, eltolas), b(t, y, eltolas);
  for (;;) {
    const bool van_a = a.Tovabb(), van_b = b.Tovabb();
    if (!van_a || !van_b) return van_a ? 1 : (van_b ? -1 : 0);
    const std::size_t n = std::min(a.darab.size(), b.darab.size());
    const int c = std::memcmp(a.darab.data(), b.darab.data(), n);
    if (c != 0) return c;
    a.darab.remove_prefix(n);
    b.darab.remove_prefix(n);
  }
}

// How many bytes from `eltolas` on the keys of rows x and y share, counted
// up to `legfeljebb`. The end of a key counts as a difference.
std::size_t KozosHossz(const OszlopNezet& t, std::size_t x, std::size_t y, std::size_t eltolas,
                       std::size_t legfeljebb) {
  KulcsKurzor a(t, x, eltolas), b(t, y, eltolas);
  std::size_t egyezo = 0;
  while (egyezo < legfeljebb && a.Tovabb() && b.Tovabb()) {
    const std::size_t n = std::min({a.darab.size(), b.darab.size(), legfeljebb - egyezo});
    const std::size_t j = EgyezoBajtok(a.darab.data(), b.darab.data(), n);
    egyezo += j;
    if (j < n) break;
    a.darab.remove_prefix(n);
    b.darab.remove_prefix(n);
  }
  return egyezo;
}

// Bytes [eltolas, eltolas + 8) of a row's key, big-endian, zero-padded, and
// in `maradek` how many key bytes lie from `eltolas` on, counted up to 9.
// Equal chunks with equal maradek below 9 mean equal keys; a smaller
// maradek with an equal chunk means a proper prefix, which comes first.
std::uint64_t KulcsDarab(const OszlopNezet& t, std::size_t sor, std::size_t eltolas, std::uint32_t& maradek) {
  std::uint64_t v = 0;
  std::size_t hossz = 0, kihagy = eltolas;
  for (int k = 0; k < t.oszlop_szam && hossz < 9; ++k) {
    const Cella& c = (*t.cella[k].adat)[sor];
    std::string_view sz = c.Szoveg();
    if (kihagy >= sz.size()) {
      kihagy -= sz.size();
      continue;
    }
    if (hossz < 8) {
      const std::uint64_t eleje =
          kihagy == 0 ? c.Eleje8() : __builtin_bswap64(Bajtok8(sz.data() + kihagy, sz.size() - kihagy));
      v |= eleje >> (8 * hossz);
    }
    hossz += sz.size() - kihagy;
    kihagy = 0;
  }
  maradek = static_cast<std::uint32_t>(std::min<std::size_t>(hossz, 9));
  return v;
}

// One row in the sort: a chunk of its key, the row, and a word that holds
// the chunk's maradek while a run is being sorted and afterwards whether
// the row's key equals the key of the row before it in the sorted order.
struct RendezElem {
  std::uint64_t darab;
  Sorszam sor;
  std::uint32_t jelzo;
};

// The jelzo of a row found equal, cell by cell, to the row before it.
constexpr std::uint32_t kSorEgyezik = 2;

// Tables of this many rows and more are first tried by the ranks of their
// cells (RangosSorrend); below, the hash tables would cost more than they
// save.
constexpr std::size_t kRangSorok = std::size_t{1} << 12;

// A run goes through at most this many chunk passes below the radix sort;
// what is left of it then is sorted by comparing keys. Each pass splits the
// run (the bytes its keys share are skipped first), so the bound matters
// only for many keys that part one or two at a time.
constexpr int kMenetekMax = 16;

void FutamRendez(const OszlopNezet& t, RendezElem* e, std::size_t db, std::size_t eltolas, int menet);

// `e` holds the chunks at `eltolas` of a run, sorted by chunk, maradek and
// row. Settles each group of equal chunk and maradek: keys that end inside
// the chunk are equal; keys that go on are sorted further.
void FutamokRendez(const OszlopNezet& t, RendezElem* e, std::size_t db, std::size_t eltolas, int menet) {
  for (std::size_t i = 0; i < db;) {
    std::size_t j = i + 1;
    while (j < db && e[j].darab == e[i].darab && e[j].jelzo == e[i].jelzo) ++j;
    if (e[i].jelzo == 9 && j - i > 1) {
      FutamRendez(t, e + i, j - i, eltolas + 8, menet + 1);
    } else {
      const std::uint32_t egyenlo = e[i].jelzo < 9;
      e[i].jelzo = 0;
      for (std::size_t k = i + 1; k < j; ++k) e[k].jelzo = egyenlo;
    }
    i = j;
  }
}

// Sorts a run of rows, in row order, whose keys agree on their first
// `eltolas` bytes by the rest of their keys, equal keys by row, and sets
// their jelzo (the first row of the run gets 0). No byte before `eltolas`
// is read again.
void FutamRendez(const OszlopNezet& t, RendezElem* e, std::size_t db, std::size_t eltolas, int menet) {
  if (db == 2) {  // one comparison settles a pair (rows of one IRI, a key and its copy)
    const int c = KulcsHasonlit(t, e[0].sor, e[1].sor, eltolas);
    if (c > 0) std::swap(e[0], e[1]);
    e[0].jelzo = 0;
    e[1].jelzo = c == 0;
    return;
  }
  if (menet >= kMenetekMax) {
    std::sort(e, e + db, [&t, eltolas](const RendezElem& x, const RendezElem& y) {
      const int c = KulcsHasonlit(t, x.sor, y.sor, eltolas);
      return c != 0 ? c < 0 : x.sor < y.sor;
    });
    e[0].jelzo = 0;
    for (std::size_t i = 1; i < db; ++i) e[i].jelzo = KulcsHasonlit(t, e[i - 1].sor, e[i].sor, eltolas) == 0;
    return;
  }
  // Keys that share a long stretch past `eltolas` (the common prefix of
  // IRIs in the next cell) are read over it once, not 8 bytes per pass.
  std::size_t kozos = SIZE_MAX;
  for (std::size_t i = 1; i < db && kozos > 0; ++i) kozos = KozosHossz(t, e[0].sor, e[i].sor, eltolas, kozos);
  eltolas += kozos;
  for (std::size_t i = 0; i < db; ++i) e[i].darab = KulcsDarab(t, e[i].sor, eltolas, e[i].jelzo);
  std::sort(e, e + db, [](const RendezElem& x, const RendezElem& y) {
    if (x.darab != y.darab) return x.darab < y.darab;
    if (x.jelzo != y.jelzo) return x.jelzo < y.jelzo;
    return x.sor < y.sor;
  });
  FutamokRendez(t, e, db, eltolas, menet);
}

bool SorokEgyenlok(const OszlopNezet& t, Sorszam a, Sorszam b) {
  for (const Oszlop& o : t.cella)
    if ((*o.adat)[a] != (*o.adat)[b]) return false;
  return true;
}

// The width of one digit of the radix sort, in bits.
constexpr int kBitek = 11;

// Splits e[0, n) in place by bits [felso - kBitek, felso) of darab (the
// bits above are equal; American flag sort) and returns the bounds of the
// parts: part v is e[h[v], h[v + 1]), parts in ascending order of those
// bits.
std::vector<std::size_t> Feloszt(RendezElem* e, std::size_t n, int felso) {
  const int also = std::max(0, felso - kBitek);
  const std::size_t maszk = (std::size_t{1} << (felso - also)) - 1;
  std::vector<std::size_t> kovetkezo(maszk + 2, 0), veg(maszk + 1);
  for (std::size_t i = 0; i < n; ++i) ++kovetkezo[((e[i].darab >> also) & maszk) + 1];
  for (std::size_t v = 1; v <= maszk + 1; ++v) kovetkezo[v] += kovetkezo[v - 1];
  for (std::size_t v = 0; v <= maszk; ++v) veg[v] = kovetkezo[v + 1];
  std::vector<std::size_t> hatarok(kovetkezo);
  for (std::size_t v = 0; v <= maszk; ++v) {
    while (kovetkezo[v] < veg[v]) {
      RendezElem x = e[kovetkezo[v]];
      std::size_t d = (x.darab >> also) & maszk;
      while (d != v) {
        std::swap(x, e[kovetkezo[d]++]);
        d = (x.darab >> also) & maszk;
      }
      e[kovetkezo[v]++] = x;
    }
  }
  return hatarok;
}

// Feloszt on all threads, through a second array of half the entries. The
// first half (A, the larger when n is odd) is moved by slices to its parts'
// places in that array; the second half (B) then likewise into the room A
// left at the front of e. Last, from the highest part down, each part's B
// entries and then its A entries go to their final places: a part's place
// begins at or after where the B entries of the parts below it lie, so no
// entry is overwritten before it has moved. The parts come out in the same
// order as Feloszt's (the order within a part may differ; the sort does not
// rely on it).
std::vector<std::size_t> ParhuzamosanFeloszt(RendezElem* e, std::size_t n, int felso) {
  const int also = std::max(0, felso - kBitek);
  const std::size_t vodrok = std::size_t{1} << (felso - also);
  const std::size_t maszk = vodrok - 1;
  const std::size_t fel = n - n / 2;  // entries in A; B has n - fel <= fel
  // Slices 0 .. db - 1 cover A, db .. 2 db - 1 cover B.
  const std::size_t db = std::min<std::size_t>(fel / 4096 + 1, static_cast<std::size_t>(SzalSzam()) * 2);
  auto szelet_eleje = [&](std::size_t s) { return s < db ? fel * s / db : fel + (n - fel) * (s - db) / db; };
  std::vector<std::vector<std::size_t>> helyek(2 * db, std::vector<std::size_t>(vodrok, 0));
  // Each slice's bounds and counts are held in locals: its counts are
  // size_t, like the sizes the bounds are computed from, so through the
  // captured references each count would make the loop divide again.
  MunkakFuttat(2 * db, [&](std::size_t s) {
    const std::size_t eleje = szelet_eleje(s), veg = szelet_eleje(s + 1);
    std::size_t* h = helyek[s].data();
    for (std::size_t i = eleje; i < veg; ++i) ++h[(e[i].darab >> also) & maszk];
  });
  // a[v], b[v]: where part v's entries of A and of B begin in their arrays.
  std::vector<std::size_t> hatarok(vodrok + 1), a(vodrok + 1), b(vodrok + 1);
  for (std::size_t v = 0; v < vodrok; ++v) {
    a[v + 1] = a[v];
    b[v + 1] = b[v];
    for (std::size_t s = 0; s < 2 * db; ++s) {
      std::size_t& hely = s < db ? a[v + 1] : b[v + 1];
      const std::size_t c = helyek[s][v];
      helyek[s][v] = hely;
      hely += c;
    }
    hatarok[v + 1] = a[v + 1] + b[v + 1];
  }
  NagyVektor<RendezElem> masik(fel);
  for (const std::size_t resz : {std::size_t{0}, db}) {
    RendezElem* cel = resz == 0 ? masik.data() : e;
    MunkakFuttat(db, [&](std::size_t s) {
      std::size_t* h = helyek[resz + s].data();
      const std::size_t eleje = szelet_eleje(resz + s), veg = szelet_eleje(resz + s + 1);
      for (std::size_t i = eleje; i < veg; ++i) cel[h[(e[i].darab >> also) & maszk]++] = e[i];
    });
  }
  for (std::size_t v = vodrok; v-- > 0;) {
    const std::size_t a_db = a[v + 1] - a[v];
    std::memmove(e + hatarok[v] + a_db, e + b[v], (b[v + 1] - b[v]) * sizeof(RendezElem));
    std::memcpy(e + hatarok[v], masik.data() + a[v], a_db * sizeof(RendezElem));
  }
  return hatarok;
}

// Sorts e[0, n) by the bits of darab below bit `felso` (the bits above are
// equal), not stably. Large runs are split in place by their top 11 bits
// (American flag sort) and each part sorted on; runs that fit `seged` go
// through least-significant-digit passes there, in cache. So the sort needs
// no second array of the table's size.
void RadixRendez(RendezElem* e, std::size_t n, int felso, NagyVektor<RendezElem>& seged) {
  if (n < 2 || felso <= 0) return;
  if (n <= 512) {  // too few for the counting passes to pay
    std::sort(e, e + n, [](const RendezElem& x, const RendezElem& y) { return x.darab < y.darab; });
    return;
  }
  if (n <= seged.size()) {
    RendezElem* be = e;
    RendezElem* ki = seged.data();
    constexpr std::size_t kVodrok = std::size_t{1} << kBitek;
    const int menetek = (felso + kBitek - 1) / kBitek;
    // The counts of every pass, taken in one pass beforehand.
    std::vector<std::size_t> darabok(static_cast<std::size_t>(menetek) * kVodrok, 0);
    for (std::size_t i = 0; i < n; ++i)
      for (int m = 0; m < menetek; ++m) ++darabok[m * kVodrok + ((e[i].darab >> (kBitek * m)) & (kVodrok - 1))];
    for (int m = 0; m < menetek; ++m) {
      const int also = kBitek * m;
      const std::size_t maszk = kVodrok - 1;  // bits at and above felso are equal
      std::size_t* darab = &darabok[m * kVodrok];
      if (darab[(be[0].darab >> also) & maszk] == n) continue;  // one digit: no change
      std::size_t hely = 0;
      for (std::size_t v = 0; v <= maszk; ++v) {
        const std::size_t c = darab[v];
        darab[v] = hely;
        hely += c;
      }
      for (std::size_t i = 0; i < n; ++i) ki[darab[(be[i].darab >> also) & maszk]++] = be[i];
      std::swap(be, ki);
    }
    if (be != e) std::copy(be, be + n, e);
    return;
  }
  const std::vector<std::size_t> hatarok = Feloszt(e, n, felso);
  const int also = std::max(0, felso - kBitek);
  for (std::size_t v = 0; v + 1 < hatarok.size(); ++v)
    RadixRendez(e + hatarok[v], hatarok[v + 1] - hatarok[v], also, seged);
}

// The bytes of a row's key from `eltolas` on.
std::string KulcsResz(const OszlopNezet& t, std::size_t sor, std::size_t eltolas) {
  std::string k;
  for (const Oszlop& o : t.cella) k += (*o.adat)[sor].Szoveg();
  return k.substr(std::min(eltolas, k.size()));
}

// How many bytes from `eltolas` on the key of `sor` shares with `minta`,
// counted up to `legfeljebb` (<= minta.size()).
std::size_t MintaHossz(const OszlopNezet& t, std::size_t sor, std::size_t eltolas, const std::string& minta,
                       std::size_t legfeljebb) {
  KulcsKurzor a(t, sor, eltolas);
  std::size_t egyezo = 0;
  while (egyezo < legfeljebb && a.Tovabb()) {
    const std::size_t n = std::min(a.darab.size(), legfeljebb - egyezo);
    const std::size_t j = EgyezoBajtok(a.darab.data(), minta.data() + egyezo, n);
    egyezo += j;
    if (j < n) break;
    a.darab.remove_prefix(n);
  }
  return egyezo;
}

// Fetches ahead, for a pass over sort entries that reads each row's key at
// `eltolas`: rows of a join's result, and rows in key order, lie all over
// memory. The cells of the row kCellaElore entries ahead are fetched, then
// (their words having arrived) the bytes at `eltolas` of the row kSzovegElore
// ahead and those of the next cell.
class KulcsElotolto {
 public:
  KulcsElotolto(const OszlopNezet& t, std::size_t eltolas) : t_(t), eltolas_(eltolas) {}
  void operator()(const RendezElem* e, std::size_t i, std::size_t veg) const {
    if (i + kCellaElore < veg)
      for (const Oszlop& o : t_.cella) Elotolt(o.adat->data() + e[i + kCellaElore].sor);
    if (i + kSzovegElore >= veg) return;
    const std::size_t sor = e[i + kSzovegElore].sor;
    std::size_t kihagy = eltolas_;
    for (int k = 0; k < t_.oszlop_szam; ++k) {
      const std::string_view sz = (*t_.cella[k].adat)[sor].Szoveg();
      if (kihagy >= sz.size()) {
        kihagy -= sz.size();
        continue;
      }
      Elotolt(sz.data() + kihagy);
      if (k + 1 < t_.oszlop_szam) Elotolt((*t_.cella[k + 1].adat)[sor].Szoveg().data());
      return;
    }
  }

 private:
  static constexpr std::size_t kCellaElore = 32, kSzovegElore = 16;
  const OszlopNezet& t_;
  std::size_t eltolas_;
};

// Fills e[i] for rows [eleje, veg): the chunk of the row's key at
// `eltolas`, the row, its maradek. With `sorok` the rows are those of the
// entries already there, otherwise e[i] is row i.
void DarabokKitolt(const OszlopNezet& t, RendezElem* e, std::size_t eleje, std::size_t veg, std::size_t eltolas,
                   bool sorok) {
  if (sorok) {
    const KulcsElotolto elore(t, eltolas);
    for (std::size_t i = eleje; i < veg; ++i) {
      elore(e, i, veg);
      e[i].darab = KulcsDarab(t, e[i].sor, eltolas, e[i].jelzo);
    }
    return;
  }
  std::vector<const OszlopAdat*> oszlopok;
  for (const Oszlop& o : t.cella) oszlopok.push_back(o.adat.get());
  constexpr std::size_t kElore = 16;
  for (std::size_t s = eleje; s < veg; ++s) {
    // Rows made by joins point all over memory: fetch the first cells ahead.
    if (s + kElore < veg)
      for (std::size_t k = 0; k < oszlopok.size() && k < 2; ++k)
        Elotolt((*oszlopok[k])[s + kElore].Szoveg().data());
    std::uint32_t maradek;
    e[s] = {KulcsDarab(t, s, eltolas, maradek), static_cast<Sorszam>(s), maradek};
  }
}

// `e` holds the chunks at `eltolas` of rows whose keys agree on their first
// `eltolas` bytes, sorted by chunk. Sorts each run of equal chunks by the
// rest of the keys, equal keys by row, and sets the jelzo of every entry
// (the first entry's to 0). With `egyezot_jelol`, a run whose rows are all
// equal is taken as such without reading further into the keys.
void FutamokatRendez(const OszlopNezet& t, RendezElem* e, std::size_t n, std::size_t eltolas, bool egyezot_jelol) {
  std::vector<const OszlopAdat*> oszlopok;
  for (const Oszlop& o : t.cella) oszlopok.push_back(o.adat.get());
  // The runs below read their rows' cells, which lie all over memory:
  // fetch the cells of rows in runs ahead (first the cells, then their
  // bytes).
  auto futamban = [&](std::size_t q) {
    return (q > 0 && e[q - 1].darab == e[q].darab) || (q + 1 < n && e[q + 1].darab == e[q].darab);
  };
  std::size_t cella_elore = 0, szoveg_elore = 0;
  for (std::size_t i = 0; i < n;) {
    for (; cella_elore < n && cella_elore < i + 32; ++cella_elore)
      if (futamban(cella_elore))
        for (const OszlopAdat* o : oszlopok) Elotolt(o->data() + e[cella_elore].sor);
    for (; szoveg_elore < n && szoveg_elore < i + 16; ++szoveg_elore)
      if (futamban(szoveg_elore))
        for (const OszlopAdat* o : oszlopok) {
          // Both ends: a text of a few dozen bytes often spans two lines.
          const std::string_view sz = (*o)[e[szoveg_elore].sor].Szoveg();
          Elotolt(sz.data());
          if (!sz.empty()) Elotolt(&sz.back());
        }
    std::size_t j = i + 1;
    while (j < n && e[j].darab == e[i].darab) ++j;
    RendezElem* f = e + i;
    // The radix sort leaves equal prefixes in no particular order: by
    // maradek, then by row.
    if (j - i > 1)
      std::sort(f, f + (j - i), [](const RendezElem& x, const RendezElem& y) {
        return x.jelzo != y.jelzo ? x.jelzo < y.jelzo : x.sor < y.sor;
      });
    const bool egyforma = f[0].jelzo == f[j - i - 1].jelzo;  // one maradek
    if (egyforma && j - i > 1 && egyezot_jelol) {
      // Mostly copies of one row: then their keys are equal, and nothing
      // further of them needs reading.
      bool mind = true;
      for (std::size_t k = i; k + 1 < j && mind; ++k) mind = SorokEgyenlok(t, e[k].sor, e[j - 1].sor);
      if (mind) {
        f[0].jelzo = 0;
        for (std::size_t k = 1; k < j - i; ++k) f[k].jelzo = kSorEgyezik;
        i = j;
        continue;
      }
    }
    FutamokRendez(t, f, j - i, eltolas, 0);
    i = j;
  }
}

// The shortest slice of a pass over the sort entries worth a piece of its
// own.
constexpr std::size_t kSzelet = 4096;

// The rows whose keys guess the prefix that all keys of a large part of one
// chunk share.
constexpr std::size_t kKozosMinta = 256;

// The prefix that the keys of the entries e[0, n) share from `eltolas` on,
// as far as a sample of them shows it: at least as long as the prefix all
// of them share, at most as long as `minta` (the key of e[0] from
// `eltolas` on). The keys share at least `legalabb` bytes there.
std::size_t KozosBecsles(const OszlopNezet& t, const RendezElem* e, std::size_t n, std::size_t eltolas,
                         const std::string& minta, std::size_t legalabb) {
  std::size_t becsles = minta.size();
  for (std::size_t m = 0; m < kKozosMinta && becsles > legalabb; ++m)
    becsles = MintaHossz(t, e[m * n / kKozosMinta].sor, eltolas, minta, becsles);
  return becsles;
}

// Fills e[i].darab and e[i].jelzo for the entries e[0, n) (their rows set)
// with the chunk and maradek after the prefix that all their keys share from
// `eltolas` on, and returns that prefix's length. `becsles` is
// KozosBecsles(): one pass checks each row against it and, while none parts
// sooner, takes the row's chunk after it from the bytes the check has just
// fetched. Only when a row parts sooner are the chunks taken again, after
// the prefix that all the rows share.
std::size_t KozosUtanKitolt(const OszlopNezet& t, RendezElem* e, std::size_t n, std::size_t eltolas,
                            const std::string& minta, std::size_t becsles, std::size_t legalabb) {
  std::size_t kozos = becsles;
  std::mutex zar;
  SzeletenkentFuttat(n, kSzelet, [&](std::size_t eleje, std::size_t veg) {
    std::size_t k = becsles;
    const KulcsElotolto elore(t, eltolas), utana(t, eltolas + becsles);
    for (std::size_t i = eleje; i < veg && (k == becsles || k > legalabb); ++i) {
      elore(e, i, veg);
      utana(e, i, veg);
      k = MintaHossz(t, e[i].sor, eltolas, minta, k);
      if (k == becsles) e[i].darab = KulcsDarab(t, e[i].sor, eltolas + becsles, e[i].jelzo);
    }
    std::lock_guard<std::mutex> lezarva(zar);
    kozos = std::min(kozos, k);
  });
  if (kozos < becsles)
    SzeletenkentFuttat(n, kSzelet, [&](std::size_t eleje, std::size_t veg) {
      DarabokKitolt(t, e, eleje, veg, eltolas + kozos, true);
    });
  return kozos;
}

// FutamokatRendez on all threads, for entries in any order. The entries are
// split by the leading bits in which their chunks differ, until the parts
// are small enough to balance the threads; then the parts are sorted and
// settled side by side. A large part of one chunk (keys sharing long
// prefixes) goes on past the prefix that all its keys share, again on all
// threads.
void ReszenkentRendez(const OszlopNezet& t, RendezElem* e, std::size_t n, std::size_t eltolas, bool egyezot_jelol) {
  const std::size_t hatar = std::max<std::size_t>(n / (static_cast<std::size_t>(SzalSzam()) * 8), 4096);
  std::uint64_t kulonbozo = 0;
  {
    std::mutex zar;
    SzeletenkentFuttat(n, kSzelet, [&](std::size_t eleje, std::size_t veg) {
      std::uint64_t k = 0;
      for (std::size_t i = eleje; i < veg; ++i) k |= e[i].darab ^ e[0].darab;
      std::lock_guard<std::mutex> lezarva(zar);
      kulonbozo |= k;
    });
  }
  if (kulonbozo == 0) {
    // One chunk for all. When every key goes on past it and the rows are
    // not all copies of one, the sort goes on past the prefix that all the
    // keys share.
    bool tovabb = true;
    for (std::size_t i = 0; i < n && tovabb; ++i) tovabb = e[i].jelzo == 9;
    if (tovabb && egyezot_jelol) {
      bool mind_egyenlo = true;
      for (std::size_t i = 0; i + 1 < n && mind_egyenlo; ++i) mind_egyenlo = SorokEgyenlok(t, e[i].sor, e[n - 1].sor);
      tovabb = !mind_egyenlo;
    }
    if (tovabb) {
      // The chunks agree on 8 bytes and go on, so the keys share at least
      // 8 bytes.
      const std::string minta = KulcsResz(t, e[0].sor, eltolas);
      const std::size_t becsles = KozosBecsles(t, e, n, eltolas, minta, 8);
      const std::size_t kozos = KozosUtanKitolt(t, e, n, eltolas, minta, becsles, 8);
      ReszenkentRendez(t, e, n, eltolas + kozos, egyezot_jelol);
      return;
    }
    FutamokatRendez(t, e, n, eltolas, egyezot_jelol);
    return;
  }
  struct Resz {
    std::size_t eleje, db;
    int felso;  // the chunks of the part agree on their bits from here up
  };
  std::vector<Resz> reszek, varo{{0, n, 64 - __builtin_clzll(kulonbozo)}};
  while (!varo.empty()) {
    Resz r = varo.back();
    varo.pop_back();
    if (r.db > hatar && r.felso > 0) {  // skip the bits in which the part agrees
      std::uint64_t k = 0;
      for (std::size_t i = r.eleje + 1; i < r.eleje + r.db; ++i) k |= e[i].darab ^ e[r.eleje].darab;
      r.felso = k == 0 ? 0 : 64 - __builtin_clzll(k);
    }
    if (r.db <= hatar || r.felso <= 0) {
      reszek.push_back(r);
      continue;
    }
    const std::vector<std::size_t> h = r.db >= kParhuzamosSorok && SzalSzam() > 1
                                           ? ParhuzamosanFeloszt(e + r.eleje, r.db, r.felso)
                                           : Feloszt(e + r.eleje, r.db, r.felso);
    for (std::size_t v = 0; v + 1 < h.size(); ++v)
      if (h[v + 1] > h[v]) varo.push_back({r.eleje + h[v], h[v + 1] - h[v], std::max(0, r.felso - kBitek)});
  }
  // The largest first, so that the last to finish are small. Large parts of
  // one chunk go after the others, on all threads each.
  std::sort(reszek.begin(), reszek.end(), [](const Resz& x, const Resz& y) { return x.db > y.db; });
  std::vector<Resz> egyenkent;
  while (!reszek.empty() && reszek.front().felso <= 0 && reszek.front().db > hatar) {
    egyenkent.push_back(reszek.front());
    reszek.erase(reszek.begin());
  }
  MunkakFuttat(reszek.size(), [&](std::size_t i) {
    const Resz& r = reszek[i];
    NagyVektor<RendezElem> seged(std::min<std::size_t>(r.db, std::size_t{1} << 17));
    RadixRendez(e + r.eleje, r.db, r.felso, seged);
    FutamokatRendez(t, e + r.eleje, r.db, eltolas, egyezot_jelol);
    if (eltolas == 0) HaladasRendezett(r.db / 2);  // half the sort's work, part by part
  });
  for (const Resz& r : egyenkent) ReszenkentRendez(t, e + r.eleje, r.db, eltolas, egyezot_jelol);
}

// The data rows of `t` ordered by key (in byte order, a proper prefix
// first), rows with equal keys by row number, each flagged when its key
// equals that of the row before. A radix sort on the first 8 bytes of the
// keys, then the runs of equal first bytes sorted further; large tables on
// all threads.
NagyVektor<RendezElem> KulcsElemek(const OszlopNezet& t, bool egyezot_jelol) {
  const std::size_t n = ListazhatoSorok(t);
  NagyVektor<RendezElem> elemek(n);
  if (n >= kParhuzamosSorok) {
    // Keys that a sample of rows shows sharing a prefix of 8 bytes or more
    // (IRIs, paths) are read from after it at once.
    std::vector<RendezElem> mintak(kKozosMinta);
    for (std::size_t m = 0; m < kKozosMinta; ++m) mintak[m].sor = static_cast<Sorszam>(m * n / kKozosMinta);
    const std::string minta = KulcsResz(t, 0, 0);
    const std::size_t becsles = KozosBecsles(t, mintak.data(), kKozosMinta, 0, minta, 7);
    std::size_t kozos = 0;
    if (becsles >= 8) {
      SzeletenkentFuttat(n, kSzelet, [&](std::size_t eleje, std::size_t veg) {
        for (std::size_t i = eleje; i < veg; ++i) elemek[i].sor = static_cast<Sorszam>(i);
      });
      kozos = KozosUtanKitolt(t, elemek.data(), n, 0, minta, becsles, 0);
    } else {
      SzeletenkentFuttat(n, kSzelet, [&](std::size_t eleje, std::size_t veg) { DarabokKitolt(t, elemek.data(), eleje, veg, 0, false); });
    }
    HaladasRendezesResz(n, 1);
    ReszenkentRendez(t, elemek.data(), n, kozos, egyezot_jelol);
    return elemek;
  }
  DarabokKitolt(t, elemek.data(), 0, n, 0, false);
  {
    NagyVektor<RendezElem> seged(std::min<std::size_t>(n, std::size_t{1} << 17));
    RadixRendez(elemek.data(), n, 64, seged);
  }
  FutamokatRendez(t, elemek.data(), n, 0, egyezot_jelol);
  return elemek;
}

// Marks in `ki` (indexed like `sorok`) the rows of `sorok` (ascending) that
// have a cell-by-cell equal row after them in the list.
void KesobbiEgyezok(const OszlopNezet& t, const std::vector<Sorszam>& sorok, std::vector<char>& ki) {
  const std::size_t db = sorok.size();
  ki.assign(db, 0);
  if (db <= 16) {
    for (std::size_t i = 0; i + 1 < db; ++i)
      for (std::size_t j = i + 1; j < db && !ki[i]; ++j) ki[i] = SorokEgyenlok(t, sorok[i], sorok[j]);
    return;
  }
  // Many rows: group them by a hash of their cells; rows can only be equal
  // within a group.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> hashek(db);
  for (std::size_t i = 0; i < db; ++i) {
    std::uint64_t h = 0;
    for (const Oszlop& o : t.cella) h = HashKombinal(h, (*o.adat)[sorok[i]].Hash());
    hashek[i] = {h, static_cast<std::uint32_t>(i)};
  }
  std::sort(hashek.begin(), hashek.end());
  for (std::size_t i = 0; i < db;) {
    std::size_t j = i + 1;
    while (j < db && hashek[j].first == hashek[i].first) ++j;
    // The group's last row survives; the others mostly equal it.
    const Sorszam utolso = sorok[hashek[j - 1].second];
    for (std::size_t a = i; a + 1 < j; ++a) {
      const std::uint32_t x = hashek[a].second;
      if (SorokEgyenlok(t, sorok[x], utolso)) {
        ki[x] = 1;
        continue;
      }
      for (std::size_t b = a + 1; b + 1 < j && !ki[x]; ++b) ki[x] = SorokEgyenlok(t, sorok[x], sorok[hashek[b].second]);
    }
    i = j;
  }
}

// Writes from `ki` on the rows of the runs e[0, n) (whole runs of equal
// keys, as KulcsElemek left them) that de-duplication keeps, in order, and
// returns how many (at most n).
std::size_t MaradokFelvesz(const OszlopNezet& t, const RendezElem* e, std::size_t n, Sorszam* ki) {
  Sorszam* const ki_eleje = ki;
  std::vector<Sorszam> futam;
  std::vector<char> kiesik;
  for (std::size_t i = 0; i < n;) {
    std::size_t j = i + 1;
    while (j < n && e[j].jelzo) ++j;
    bool mind_egyenlo = true;  // the usual run: copies of one row
    for (std::size_t k = i + 1; k < j && mind_egyenlo; ++k) mind_egyenlo = e[k].jelzo == kSorEgyezik;
    if (!mind_egyenlo) {
      mind_egyenlo = true;
      for (std::size_t k = i; k + 1 < j && mind_egyenlo; ++k) mind_egyenlo = SorokEgyenlok(t, e[k].sor, e[j - 1].sor);
    }
    if (mind_egyenlo) {
      *ki++ = e[j - 1].sor;
    } else {
      futam.clear();
      for (std::size_t k = i; k < j; ++k) futam.push_back(e[k].sor);
      KesobbiEgyezok(t, futam, kiesik);
      for (std::size_t k = 0; k < futam.size(); ++k)
        if (!kiesik[k]) *ki++ = futam[k];
    }
    i = j;
  }
  return static_cast<std::size_t>(ki - ki_eleje);
}

}  // namespace

SorLista KulcsSorrend(const OszlopNezet& t) {
  SorLista rangos;
  if (ListazhatoSorok(t) >= kRangSorok && RangosSorrend(t, false, rangos)) return rangos;
  const NagyVektor<RendezElem> elemek = KulcsElemek(t, false);
  SorLista sorrend(elemek.size());
  for (std::size_t i = 0; i < elemek.size(); ++i) sorrend[i] = elemek[i].sor;
  return sorrend;
}

SorLista NormalizaltSorrend(const OszlopNezet& t) {
  if (t.oszlop_szam == 0 || t.AdatSorok() == 0) {
    // Every key is empty and every two rows are equal: the last one stays.
    SorLista sorrend;
    if (t.AdatSorok() > 0) sorrend.push_back(static_cast<Sorszam>(ListazhatoSorok(t) - 1));
    return sorrend;
  }
  SorLista rangos;
  if (ListazhatoSorok(t) >= kRangSorok && RangosSorrend(t, true, rangos)) return rangos;
  // Equal rows have equal keys, so after the sort they stand in one run of
  // equal keys, in row order; a row goes when a later row of its run equals
  // it. The survivors keep their row order within the run: the same rows
  // in the same order as de-duplicating first and sorting then.
  const NagyVektor<RendezElem> elemek = KulcsElemek(t, true);
  const std::size_t n = elemek.size();
  HaladasRendezesResz(n, 1);
  // Slices of whole runs, side by side, each writing its survivors into
  // the list from the place of its first run on (a slice keeps at most a
  // row per entry, so none reaches the next); then they close up.
  auto futam_eleje = [&](std::size_t i) {
    while (i < n && elemek[i].jelzo) ++i;
    return i;
  };
  SorLista sorrend(n);
  std::mutex zar;
  std::vector<std::pair<std::size_t, std::size_t>> reszek;  // first entry, survivors
  SzeletenkentFuttat(n, kSzelet, [&](std::size_t eleje, std::size_t veg) {
    eleje = futam_eleje(eleje);
    const std::size_t db = MaradokFelvesz(t, elemek.data() + eleje, futam_eleje(veg) - eleje, sorrend.data() + eleje);
    std::lock_guard<std::mutex> lezarva(zar);
    reszek.emplace_back(eleje, db);
  });
  std::sort(reszek.begin(), reszek.end());
  sorrend.resize(ReszeketOsszezar(sorrend.data(), reszek));
  return sorrend;
}
