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

// What a run keeps for explaining its rows afterwards (kbcheck --why).
struct Felvetel {
  std::vector<char> futtat;                  // given: a flag per rule, evaluate it; empty: all.
                                             // A rule left out derives nothing; a table it
                                             // would make is made without rows.
  std::vector<Tabla> eredeti;                // the stored tables before the first rule
  std::vector<std::vector<Tabla>> olvasott;  // per rule, per relation atom: the stored table as
                                             // the rule read it (sor_szam 0 where there was none)
};

// Evaluates every stored rule once, in order, using the two working tables
// (whose content between rules is of no consequence); with `profil`, one
// entry per rule is appended; with `felvetel`, what it asks is kept there
// (the tables share their cells with the store: O(columns) per table).
void SzabalyokKiertekel(Tabla& munka_tabla, Tabla& seged_tabla,
                        std::vector<SzabalyProfil>* profil = nullptr, Felvetel* felvetel = nullptr);

// Where a rule run for a given row lost its last row: the first step after
// which none was left.
struct Elakadas {
  enum Hol {
    kNincs,        // rows were left
    kKotes,        // relation atom `atom` binds no row holding its constants and the given cells
    kSzuro,        // filter `atom`, applied to the bound tables, leaves none of them
    kKapcsolas,    // relation atom `atom` has no row matching the rows joined before it
    kEgyenloseg,   // "=" atom `atom` keeps no row
    kFejErtek,     // no row holds the given cell under `nev` (a column of an "=" atom)
    kUtoSzuro      // filter `atom`, applied after the "=" atoms, keeps no row
  };
  Hol hol = kNincs;
  int atom = -1;          // the body atom
  int kotott_atom = -1;   // for kSzuro: the relation atom whose rows it filtered
  std::string nev;        // for kFejErtek
};

// One derivation of a row: the data row (0-based) each relation atom read,
// in the rule's body order, in the table as the rule read it.
struct Szarmaztatas {
  std::vector<std::size_t> sorok;
};

// Runs the plan `terv` again on the tables its relation atoms read
// (`olvasott`, as Felvetel keeps them), keeping only the rows whose columns
// named in `kotes` hold the given cells (name, cell), and returns the
// derivations that are left, in the order evaluation derives their rows.
// With none left and `elakadas`, says where the last row was lost. The
// phases are evaluation's own; only the cells given restrict them, so the
// rows derived are exactly those of the rule whose projection holds them.
// Cost: that of evaluating the rule, less what the cells given rule out.
std::vector<Szarmaztatas> SzabalySzarmaztat(const SzabalyTerv& terv, const std::vector<Tabla>& olvasott,
                                            const std::vector<std::pair<std::string, std::string>>& kotes,
                                            Elakadas* elakadas = nullptr);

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

// How many stored tables, from the first on, are final now: read, and named
// by no rule, so that nothing changes them before the result is written.
// Each is normalised first, if KorainNormalizal() did not do it. Counts the
// tables that KorainNormalizal() has seen.
int VeglegesTablak();

#endif  // KBEVAL_KIERTEKELES_H_
