// Kapcsolas: the join machinery of rule evaluation. A hash index over row
// positions, the selection of the rows whose equally named columns agree,
// and (as Tabla::Osszekapcsol, declared in tabla.h) the hash join that gives
// exactly the rows, in the same order, of the product followed by that
// selection.
//
// Rows are 0-based data rows; lists of them are SorLista (32-bit).
#ifndef KBEVAL_KAPCSOLAS_H_
#define KBEVAL_KAPCSOLAS_H_

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "tabla/tabla.h"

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
  void Elore(std::uint64_t hash) const { __builtin_prefetch(&helyek_[Kezdo(hash)]); }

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

// The data rows of `t` whose equally named columns agree: all of them
// (without a list) when no two columns share a name.
struct SorValasztek {
  bool mind = true;
  std::size_t db = 0;
  SorLista lista;

  std::size_t size() const { return db; }
  std::size_t operator[](std::size_t i) const { return mind ? i : lista[i]; }
};

// The rows of `t` in which every two equally named columns hold the same
// text; pairs of columns that share their data are not compared. O(rows x
// such pairs).
SorValasztek EgyezoSorok(const Tabla& t);

// The first column of `t` named like `nev_cella` (as FejCella gives the
// names), or -1. O(columns).
int ElsoAzonosNevu(const Tabla& t, Cella nev_cella);

// How TobbKapcsol joined its tables.
struct KapcsolasTerv {
  std::vector<int> sorrend;              // the tables, by index, in the order joined
  std::vector<std::size_t> lepes_sorok;  // the rows after each of them
};

// The product of `tablak` in the order given (rows of earlier tables vary
// slowest), followed by the selection of the rows in which every two
// equally named columns agree and, for every pair of `egyenlo_nevek` whose
// second name names a column, every column of its first name agrees with
// every column of its second (and so, through a first name of two pairs,
// their second names with each other): exactly those rows, in that order. The
// columns are all columns of the tables in order, under their names; every
// column of a name shares the data of the first column of that name. Names
// in `elhagy` (whose columns the caller will never read) still join the
// tables, but their columns are left out of the result, and not gathered.
//
// The tables are joined on the names they share in the order that builds
// the fewest rows, counted exactly from hash indexes before any row is
// built (or in the order `kenyszer` gives, a permutation of the indexes);
// each row carries the numbers of the rows it came from, which put the
// result back into product order at the end. So the plan changes the cost,
// never the result. With `terv`, the plan is reported there.
// Expected cost: O(input rows + rows built by the steps of the plan +
// result cells), plus the counting, O(rows of the intermediate result per
// table it could join next).
Tabla TobbKapcsol(const std::vector<const Tabla*>& tablak,
                  const std::vector<std::pair<std::string, std::string>>& egyenlo_nevek,
                  KapcsolasTerv* terv = nullptr, const std::vector<int>* kenyszer = nullptr,
                  const std::unordered_set<std::string_view>* elhagy = nullptr);

#endif  // KBEVAL_KAPCSOLAS_H_
