// The de-duplication of a set of columns through a hash index of its rows.
#include "gepezet/sor_index.h"

SorLista RedukaltSorok(const OszlopNezet& t) {
  const std::size_t n = ListazhatoSorok(t);
  NagyVektor<std::uint64_t> hashek(n, 0);
  for (const Oszlop& o : t.cella) {
    const OszlopAdat& adat = *o.adat;
    for (std::size_t s = 0; s < n; ++s) hashek[s] = HashKombinal(hashek[s], adat[s].Hash());
  }
  // From the last row back: a row survives when no later row equals it.
  using Poz = SorIndex::Poz;
  SorIndex index(n);
  NagyVektor<char> marad(n, 0);
  for (std::size_t s = n; s-- > 0;) {
    if (s >= SorIndex::kTavolsag) index.Elore(hashek[s - SorIndex::kTavolsag]);
    const Poz talalt = index.KeresVagyBeszur(hashek[s], static_cast<Poz>(s), [&](Poz m) {
      if (hashek[m] != hashek[s]) return false;
      for (const Oszlop& o : t.cella)
        if ((*o.adat)[m] != (*o.adat)[s]) return false;
      return true;
    });
    marad[s] = talalt == s;
  }
  SorLista marado;
  marado.reserve(n);
  for (std::size_t s = 0; s < n; ++s)
    if (marad[s]) marado.push_back(static_cast<Sorszam>(s));
  return marado;
}
