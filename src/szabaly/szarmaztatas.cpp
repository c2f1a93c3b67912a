// The restricted run of a rule plan, for explanations of rows. This file's
// external interface is SzabalySzarmaztat (kiertekeles.h).
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "szabaly/kiertekeles.h"
#include "szabaly/terv_lepesek.h"

// Runs one rule's plan again over the tables it read, keeping only the rows that agree with the
// name and value pairs in `kotes`. Each bound table gets an extra column of row numbers, which
// travels through the join and the later steps and is parsed back at the end into one derivation
// per surviving row. `olvasott` must run parallel to `terv.kotott`. When a checked step leaves no
// data row, the result is empty and `elakadas`, if given, tells which step and atom.
std::vector<Szarmaztatas> SzabalySzarmaztat(const SzabalyTerv& terv, const std::vector<Tabla>& olvasott,
                                            const std::vector<std::pair<std::string, std::string>>& kotes,
                                            Elakadas* elakadas) {
  Elakadas helyette;
  Elakadas& hol = elakadas != nullptr ? *elakadas : helyette;
  // Clears what an earlier call left, so a run that never gets stuck reports the default.
  hol = Elakadas();
  auto elakad = [&](Elakadas::Hol h, int atom, const std::string& nev = "") {
    hol.hol = h;
    hol.atom = atom;
    hol.nev = nev;
    return std::vector<Szarmaztatas>();
  };
  auto kot = [&](Tabla& t) {
    for (const auto& [nev, ertek] : kotes) t.Szur(nev, '=', ertek, false, 0);
  };
  // Phase 1, each bound table carrying the numbers of its rows in a column
  // of its own, under a name no term can have (terms hold no line end).
  const int atomok = static_cast<int>(terv.kotott.size());
  std::vector<Tabla> kotott;
  for (int i = 0; i < atomok; ++i) {
    const KotottAtom& k = terv.kotott[i];
    Tabla t;
    if (k.tabla_index >= 0) {
      t = olvasott[i];
    } else {
      // `sor_szam` counts the header, so 1 means no data rows; 0 would mean never filled, and
      // `Elhagy` would then keep every column.
      t.sor_szam = 1;
    }
    SorLista tartott;
    t.Kot(k.nevek, k.konstansok, &tartott);
    // Must come before the row-number column is added: `elhagyhato` is indexed by the atom's own
    // columns and has no entry for an extra one.
    Elhagy(k, t);
    std::shared_ptr<OszlopAdat> sorszamok = FoglaltOszlop(tartott.size());
    for (Sorszam s : tartott) sorszamok->push_back(SzovegTar::Felvesz(std::to_string(s)));
    t.OszlopHozzaad(SzovegTar::Felvesz("\n" + std::to_string(i)), std::move(sorszamok));
    kot(t);
    if (t.AdatSorok() == 0) return elakad(Elakadas::kKotes, k.atom);
    for (int s : k.szurok) {
      SzuroAlkalmaz(terv.szurok[s], t);
      if (t.AdatSorok() == 0) {
        // One filter can thin several bound tables, so the table it emptied is recorded beside the
        // filter's atom.
        hol.kotott_atom = k.atom;
        return elakad(Elakadas::kSzuro, terv.szurok[s].atom);
      }
    }
    kotott.push_back(std::move(t));
  }
  KapcsolasTerv kapcsolas;
  Tabla munka_tabla = KotottakKapcsol(terv, kotott, &kapcsolas);
  if (munka_tabla.AdatSorok() == 0)
    for (std::size_t l = 0; l < kapcsolas.lepes_sorok.size(); ++l)
      if (kapcsolas.lepes_sorok[l] == 0) return elakad(Elakadas::kKapcsolas, terv.kotott[kapcsolas.sorrend[l]].atom);
  // Phases 2 and 3, each step checked for the last row.
  for (const EgyenlosegLepes& e : terv.egyenlosegek) {
    EgyenlosegLep(e, munka_tabla);
    if (munka_tabla.AdatSorok() == 0) return elakad(Elakadas::kEgyenloseg, e.atom);
  }
  // Repeated after phase 2 because "=" atoms may have added columns that no bound table had; no
  // body atom is to blame here, hence -1.
  for (const auto& [nev, ertek] : kotes) {
    munka_tabla.Szur(nev, '=', ertek, false, 0);
    if (munka_tabla.AdatSorok() == 0) return elakad(Elakadas::kFejErtek, -1, nev);
  }
  if (terv.egyeztet) {
    for (const Szuro& s : terv.szurok) {
      // Filters without `utana` either did their work before the join or have no column to test.
      if (!s.utana) continue;
      SzuroAlkalmaz(s, munka_tabla);
      if (munka_tabla.AdatSorok() == 0) return elakad(Elakadas::kUtoSzuro, s.atom);
    }
    munka_tabla.Rosszat_ki();
  }
  // The rows each derivation came from.
  std::vector<const OszlopAdat*> sorszamok(atomok, nullptr);
  for (int i = 0; i < atomok; ++i) {
    const int k = munka_tabla.OszlopKeres("\n" + std::to_string(i));
    // Borrowed pointers: `munka_tabla` owns the cells and must stay unchanged until the loop below
    // ends.
    sorszamok[i] = munka_tabla.cella[k].adat.get();
  }
  std::vector<Szarmaztatas> szarmaztatasok(munka_tabla.AdatSorok());
  // `sorok[i]` belongs to `terv.kotott[i]`, whatever the join order; without relation atoms, the
  // one surviving row gives a derivation with an empty `sorok`.
  for (std::size_t r = 0; r < szarmaztatasok.size(); ++r)
    for (int i = 0; i < atomok; ++i)
      szarmaztatasok[r].sorok.push_back(std::stoull(std::string((*sorszamok[i])[r].Szoveg())));
  return szarmaztatasok;
}

