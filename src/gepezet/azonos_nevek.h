// Azonos nevek: the selection of the rows whose equally named columns
// agree, the step that turns a product of bound atoms into a join.
//
// Invariants: columns are compared cell by cell (same bytes); two columns
// that share their data agree on every row and are never compared; rows are
// 0-based data rows, listed ascending.
//
// Cost: O(rows x pairs of equally named columns that do not share their
// data), and a list of 4 bytes per kept row; none when no two columns share
// a name.
#ifndef KBEVAL_AZONOS_NEVEK_H_
#define KBEVAL_AZONOS_NEVEK_H_

#include <cstddef>
#include <utility>
#include <vector>

#include "cella/oszlop.h"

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
SorValasztek EgyezoSorok(const OszlopNezet& t);

// The rows of `t` in which the two columns of every pair hold the same
// text. O(rows x pairs).
SorLista EgyezoParokSorai(const OszlopNezet& t, const std::vector<std::pair<int, int>>& parok);

// The first column of `t` named like `nev_cella` (as FejCella gives the
// names), or -1. O(columns).
int ElsoAzonosNevu(const OszlopNezet& t, Cella nev_cella);

#endif  // KBEVAL_AZONOS_NEVEK_H_
