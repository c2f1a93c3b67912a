// Szeletek: the slices of rows that the machinery's passes run on side by
// side, and the lists of rows they make together: the rows that pass a
// test (SorokAhol), a copy of a list (SorokMasol), the rows 0..n-1
// (SorSorozat).
//
// Every slice writes its own rows only, and lists made of the slices' own
// lists are joined in slice order, so the results do not depend on the
// number of threads. Each slice also touches its part of a fresh output
// first: the system's zeroing of new pages is spread over the threads.
#ifndef KBEVAL_SZELETEK_H_
#define KBEVAL_SZELETEK_H_

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "alap/szalak.h"
#include "cella/oszlop.h"

// Cuts [0, n) into slices of at least kSzelet rows, a few per thread, and
// runs fn(slice, eleje, veg) on each, side by side. Work whose slices each
// write their own rows gives the same result on any number of threads.
struct Szeletek {
  // Rows per slice below which work on rows stays on one thread.
  static constexpr std::size_t kSzelet = std::size_t{1} << 15;

  explicit Szeletek(std::size_t sorok)
      : n(sorok), db(std::max<std::size_t>(1, std::min<std::size_t>(sorok / kSzelet, 4 * static_cast<std::size_t>(SzalSzam())))) {}
  std::size_t Eleje(std::size_t s) const { return n * s / db; }
  template <class Fn>
  void Futtat(Fn fn) const {
    MunkakFuttat(db, [&](std::size_t s) { fn(s, Eleje(s), Eleje(s + 1)); });
  }
  // fn(x, eleje, veg) for every x < `darab` and every slice, each pair a
  // piece of its own: work on several arrays of n rows (columns, lists)
  // is shared by the threads however few the arrays are.
  template <class Fn>
  void MindegyikreFuttat(std::size_t darab, Fn fn) const {
    MunkakFuttat(darab * db, [&](std::size_t d) { fn(d / db, Eleje(d % db), Eleje(d % db + 1)); });
  }
  std::size_t n, db;
};

// Parts of a list that were written side by side, each from its own
// place on: `reszek` holds each part's first place and count, in ascending
// order of place, no part reaching the next. The parts move down, in
// order, to follow one another from lista[0]; returns their total count.
inline std::size_t ReszeketOsszezar(Sorszam* lista, const std::vector<std::pair<std::size_t, std::size_t>>& reszek) {
  std::size_t db = 0;
  for (const auto& [eleje, resz_db] : reszek) {
    if (db != eleje) std::copy(lista + eleje, lista + eleje + resz_db, lista + db);  // db < eleje
    db += resz_db;
  }
  return db;
}

// The rows s of [0, n) for which jo(s) holds, in order. Slices of the rows
// are tested side by side, each writing its rows into one list of n from
// its own first row on (a slice keeps at most a row per row, so none
// reaches the next), and then the slices close up in order. One list of n
// instead of a list per slice and a copy: its memory is mostly pages that
// freed blocks left, where lists per slice of a few hundred KiB each were
// fresh pages for every call. A list kept far shorter than n is copied
// into one of its own size.
template <class Fn>
SorLista SorokAhol(std::size_t n, Fn jo) {
  const Szeletek szeletek(n);
  SorLista marado = NyersVektor<Sorszam>(n);
  std::vector<std::pair<std::size_t, std::size_t>> reszek(szeletek.db);  // first place, rows kept
  szeletek.Futtat([&](std::size_t r, std::size_t eleje, std::size_t veg) {
    Sorszam* ki = marado.data() + eleje;
    std::size_t k = 0;
    for (std::size_t s = eleje; s < veg; ++s) {
      ki[k] = static_cast<Sorszam>(s);
      k += jo(s) ? 1 : 0;
    }
    reszek[r] = {eleje, k};
  });
  const std::size_t db = ReszeketOsszezar(marado.data(), reszek);
  marado.resize(db);
  if (db < n / 2) marado.shrink_to_fit();
  return marado;
}

// A copy of the n rows at `sorok`.
inline SorLista SorokMasol(const Sorszam* sorok, std::size_t n) {
  SorLista uj = NyersVektor<Sorszam>(n);
  Szeletek(n).Futtat([&](std::size_t, std::size_t eleje, std::size_t veg) {
    std::copy(sorok + eleje, sorok + veg, uj.begin() + static_cast<std::ptrdiff_t>(eleje));
  });
  return uj;
}

// The rows 0, 1, ..., n - 1.
inline SorLista SorSorozat(std::size_t n) {
  SorLista uj = NyersVektor<Sorszam>(n);
  Szeletek(n).Futtat([&](std::size_t, std::size_t eleje, std::size_t veg) {
    for (std::size_t i = eleje; i < veg; ++i) uj[i] = static_cast<Sorszam>(i);
  });
  return uj;
}

#endif  // KBEVAL_SZELETEK_H_
