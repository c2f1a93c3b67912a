// The steps of a rule plan that evaluation (kiertekeles.cpp) and its
// restricted runs (szarmaztatas.cpp) both take, so that both run a plan
// alike. Each changes the table it is given, in place.
#ifndef KBEVAL_TERV_LEPESEK_H_
#define KBEVAL_TERV_LEPESEK_H_

#include "szabaly/szabaly_terv.h"
#include "tabla/tabla.h"

#include <vector>

// Applies the comparison `s` to the columns of `t` named by its left side.
// O(rows).
void SzuroAlkalmaz(const Szuro& s, Tabla& t);

// Drops the columns of bound table `t` that nothing after binding reads
// (`k.elhagyhato`). A table that was never filled stays whole: its columns
// count as unnamed ones in the join. O(columns).
void Elhagy(const KotottAtom& k, Tabla& t);

// Phase 2's step of one "=" atom: adds the column holding its constant or a
// copy of the last column of its right side's name, then drops the rows
// whose equally named columns disagree. O(rows) for a constant; a copied
// column shares its cells.
void EgyenlosegLep(const EgyenlosegLepes& e, Tabla& munka_tabla);

// Phase 1's join of the bound tables (`kotott`, one per relation atom in
// body order, moved from) by the plan's names: the product of no tables (no
// columns, one data row), the one table, or TobbKapcsol's join. With
// `kapcsolas`, the join order and the rows after each step are put there.
Tabla KotottakKapcsol(const SzabalyTerv& terv, std::vector<Tabla>& kotott, KapcsolasTerv* kapcsolas);

#endif  // KBEVAL_TERV_LEPESEK_H_
