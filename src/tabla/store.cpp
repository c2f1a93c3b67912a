/*
 * Keeps rules and tables in global vectors whose separate counters must stay in step.
 */
#include "tabla/store.h"

int szabaly_szam = 0;
std::vector<Szabaly> szabalyok;
std::vector<Tabla> tabla;
int tabla_szam = 0;

int TablaKeres(std::string nev) {
  for (int i = 0; i < tabla_szam; ++i)
    if (tabla[i].nev == nev) return i;
  return -1;
}

int TablaFelvesz(const std::string& nev, const Tabla& tartalom) {
  tabla.emplace_back();
  tabla.back().nev = nev;
  tabla.back() = tartalom;
  // The old count is the new entry's index, 0 for the first.
  return tabla_szam++;
}

void TarakUrit() {
  szabalyok.clear();
  szabaly_szam = 0;
  tabla.clear();
  // A stale count would make TablaKeres read past the emptied vector.
  tabla_szam = 0;
  SzovegTar::Urit();
}
