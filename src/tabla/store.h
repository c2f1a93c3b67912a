// The knowledge base of one run: the rule store and the table store.
//
// Both are process-wide and only grow during a run: the reader fills them,
// rule evaluation reads the rules in order, changes stored tables and
// appends new ones, and the writer writes them out. The counts always equal
// the sizes of the containers; an index into a store stays valid all run.
// There is no capacity: both grow as far as memory allows.
#ifndef KBEVAL_STORE_H_
#define KBEVAL_STORE_H_

#include <string>
#include <vector>

#include "tabla/tabla.h"

// One body atom of a rule.
struct Torzs {
  std::string szoveg;  // the atom's text as split from the body
  bool kesz = false;   // done flag: set once applied as an "=" atom
};

// One rule: the head text and its body atoms in body order.
struct Szabaly {
  std::string fej;
  int torzs_szam = 0;
  std::vector<Torzs> torzs;  // torzs.size() == torzs_szam
};

extern int szabaly_szam;
extern std::vector<Szabaly> szabalyok;
extern std::vector<Tabla> tabla;
extern int tabla_szam;

// The index of the first stored table named `nev` (same bytes), or -1.
// O(stored tables).
int TablaKeres(std::string nev);

// Appends a table named `nev` holding `tartalom`'s cells; returns its index.
int TablaFelvesz(const std::string& nev, const Tabla& tartalom);

// Empties both stores and releases every cell text (SzovegTar::Urit), so a
// process can run several knowledge bases one after another.
void TarakUrit();

#endif  // KBEVAL_STORE_H_
