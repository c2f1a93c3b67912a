// The selection of the rows whose equally named columns agree.
#include "gepezet/azonos_nevek.h"

#include "gepezet/szeletek.h"

namespace {

// The pairs of equally named columns (i < j) of a header, but for pairs
// that share their data, which agree on every row anyway.
std::vector<std::pair<int, int>> AzonosNevuParok(const OszlopNezet& t) {
  std::vector<std::pair<int, int>> parok;
  for (int i = 0; i < t.oszlop_szam; ++i)
    for (int j = i + 1; j < t.oszlop_szam; ++j)
      if (t.cella[i].nev == t.cella[j].nev && t.cella[i].adat != t.cella[j].adat) parok.emplace_back(i, j);
  return parok;
}

}  // namespace

SorLista EgyezoParokSorai(const OszlopNezet& t, const std::vector<std::pair<int, int>>& parok) {
  return SorokAhol(ListazhatoSorok(t), [&](std::size_t s) {
    for (const auto& [i, j] : parok)
      if ((*t.cella[i].adat)[s] != (*t.cella[j].adat)[s]) return false;
    return true;
  });
}

SorValasztek EgyezoSorok(const OszlopNezet& t) {
  SorValasztek v;
  v.db = t.AdatSorok();
  const auto parok = AzonosNevuParok(t);
  if (parok.empty()) return v;
  v.mind = false;
  v.lista = EgyezoParokSorai(t, parok);
  v.db = v.lista.size();
  return v;
}

int ElsoAzonosNevu(const OszlopNezet& t, Cella nev_cella) {
  for (int k = 0; k < t.oszlop_szam; ++k)
    if (FejCella(t, k) == nev_cella) return k;
  return -1;
}
