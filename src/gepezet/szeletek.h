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

// The rows s of [0, n) for which jo(s) holds, in order. Slices of the rows
// are tested side by side, each into a list of its own, and the lists are
// joined in slice order.
template <class Fn>
SorLista SorokAhol(std::size_t n, Fn jo) {
  const Szeletek szeletek(n);
  std::vector<SorLista> reszek(szeletek.db);
  szeletek.Futtat([&](std::size_t r, std::size_t eleje, std::size_t veg) {
    SorLista& resz = reszek[r];
    resz.reserve(veg - eleje);
    for (std::size_t s = eleje; s < veg; ++s)
      if (jo(s)) resz.push_back(static_cast<Sorszam>(s));
  });
  if (reszek.size() == 1) return std::move(reszek[0]);
  std::vector<std::size_t> hol(reszek.size() + 1, 0);
  for (std::size_t r = 0; r < reszek.size(); ++r) hol[r + 1] = hol[r] + reszek[r].size();
  SorLista marado = NyersVektor<Sorszam>(hol.back());
  MunkakFuttat(reszek.size(), [&](std::size_t r) {
    std::copy(reszek[r].begin(), reszek[r].end(), marado.begin() + static_cast<std::ptrdiff_t>(hol[r]));
    SorLista().swap(reszek[r]);
  });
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
