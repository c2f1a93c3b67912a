// The steps of a plan that evaluation and its restricted runs share.
#include "szabaly/terv_lepesek.h"

#include <memory>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

// The shared steps work on tables in place: a bound table is thinned and trimmed, the bound tables
// are joined into a working table, and "=" steps then add columns to that.
void SzuroAlkalmaz(const Szuro& s, Tabla& t) { t.Szur(s.bal, s.muvelet, s.jobb, s.numerikus, s.szam); }

void Elhagy(const KotottAtom& k, Tabla& t) {
  if (t.sor_szam == 0) return;
  std::vector<Oszlop> marad;
  for (int c = 0; c < t.oszlop_szam; ++c)
    if (!k.elhagyhato[c]) marad.push_back(std::move(t.cella[c]));
  // `sor_szam` stays, so a table that loses every column still counts its rows in the join.
  t.cella = std::move(marad);
  t.oszlop_szam = static_cast<int>(t.cella.size());
}

void EgyenlosegLep(const EgyenlosegLepes& e, Tabla& munka_tabla) {
  std::shared_ptr<OszlopAdat> adat;
  if (e.konstans) {
    adat = EgyformaOszlop(munka_tabla.AdatSorok(), SzovegTar::Felvesz(e.jobb));
  } else {
    for (int k = munka_tabla.oszlop_szam - 1; k >= 0 && !adat; --k)
      if (munka_tabla.cella[k].nev.Szoveg() == e.jobb) adat = munka_tabla.cella[k].adat;
  }
  munka_tabla.OszlopHozzaad(SzovegTar::Felvesz(e.bal), std::move(adat));
  // Matters when `bal` already named a column: for X = 5 over rows 5 and 7, the new column holds 5
  // twice and only the first row stays.
  munka_tabla.Rosszat_ki();
}

Tabla KotottakKapcsol(const SzabalyTerv& terv, std::vector<Tabla>& kotott, KapcsolasTerv* kapcsolas) {
  Tabla munka_tabla;
  if (kotott.empty()) {
    // Header plus one data row, so "=" constants have a row to land in.
    munka_tabla.sor_szam = 2;
  } else if (kotott.size() == 1) {
    munka_tabla = std::move(kotott[0]);
  } else {
    std::vector<const Tabla*> tablak;
    for (const Tabla& t : kotott) tablak.push_back(&t);
    const std::unordered_set<std::string_view> csak_kapcsol(terv.csak_kapcsol.begin(), terv.csak_kapcsol.end());
    munka_tabla = TobbKapcsol(tablak, terv.egyenlo_nevek, kapcsolas, nullptr, &csak_kapcsol);
  }
  return munka_tabla;
}
