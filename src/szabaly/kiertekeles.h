// Rule evaluation and the normalisation of the stored tables.
//
// Every rule is applied exactly once, in store order, in five phases:
//   (1) binding and product: each relation atom is bound to a copy of its
//       table and the bound copies are joined into munka_tabla;
//   (2) "=" atoms: each adds a column holding a constant or a copy of a
//       column, in passes over the body until a pass applies none;
//   (3) filters: every atom not yet applied filters munka_tabla, and rows
//       whose equally named columns disagree are dropped;
//   (4) projection: the head's tokens pick columns into seged_tabla;
//   (5) merge: seged_tabla's rows go in front of every stored table named
//       like the head, or become a new stored table. (The rebuild of a
//       stored table waits until a later rule reads it or the last rule is
//       done, so many small merges into one large table cost no more than
//       one.)
// A rule sees the rows of earlier rules, never those of later ones.
//
// Cost: each phase is linear in the rows it handles, and the join of
// phase 1 in the rows it reads and produces (a hash join, never the full
// product of atoms that share a variable).
#ifndef KBEVAL_KIERTEKELES_H_
#define KBEVAL_KIERTEKELES_H_

#include "szabaly/szabaly_terv.h"
#include "tabla/store.h"
#include "tabla/tabla.h"

#include <cstddef>
#include <vector>

// What the evaluation of one rule did, for kbcheck --profile.
struct SzabalyProfil {
  std::vector<std::size_t> kotott_sorok;  // rows each relation atom binds, in written order
                                          // (after its constants and the filters applied to it)
  std::vector<int> sorrend;               // the join order chosen (indexes into the relation
                                          // atoms in written order); empty when not recorded
  std::vector<std::size_t> lepes_sorok;   // rows after each join step, in that order
  std::size_t szarmaztatott = 0;          // rows the rule derives
  double ms = 0;                          // its wall time
};

// Evaluates every stored rule once, in order, using the two working tables
// (whose content between rules is of no consequence); with `profil`, one
// entry per rule is appended.
void SzabalyokKiertekel(Tabla& munka_tabla, Tabla& seged_tabla,
                        std::vector<SzabalyProfil>* profil = nullptr);

// Sorts and de-duplicates every stored table (Tabla::Normalizal), on all
// threads: the tables are independent, so the result is the same as in
// store order on one thread. Tables that KorainNormalizal() or
// SzabalyokKiertekel() (SzabalyUtanNormalizal) did are left as they are.
void TablakNormalizal();

// With `be`, SzabalyokKiertekel() normalises each large table (kParhuzamosSorok
// rows or more) as soon as the last rule naming it, in its body or its
// head, is done: later rules neither read its rows nor add to them, so its
// result is final then, and a knowledge base of many rules never holds the
// duplicates and the waiting results of tables it is done with. The result
// is the same bytes either way. Off by default; TablakNormalizal() leaves
// such tables as they are.
void SzabalyUtanNormalizal(bool be);

// Normalises stored table `index` now, while the knowledge base is still
// being read, when it is large (kParhuzamosSorok rows or more) and no rule
// names it, in its body or its head: no rule then reads its rows or adds
// to them, so its result is already final, and its columns shrink to the
// surviving rows before the next table is read (a knowledge base of large
// tables then never holds them all at full size). REQUIRES: every rule is
// stored (rules come first in the file). For TablaKeszJelez().
void KorainNormalizal(int index);

#endif  // KBEVAL_KIERTEKELES_H_
