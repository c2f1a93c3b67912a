// The compilation of rules into plans. The store is read, never changed.
#include "szabaly/szabaly_terv.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <string>
#include <vector>

#include "tabla/store.h"
#include "text_split/text_split.h"

bool RelacioAtom_e(const std::string& atom) { return !atom.empty() && atom.back() == ')'; }

std::string TablaNev(const std::string& atom) {
  std::string masolat = atom, nev;
  Szetvag(masolat, nev);
  return nev;
}

std::vector<std::string> NevezettTablaNevek(int szabaly) {
  const Szabaly& sz = szabalyok[szabaly];
  std::vector<std::string> nevek{TablaNev(sz.fej)};
  for (const Torzs& atom : sz.torzs)
    if (RelacioAtom_e(atom.szoveg)) nevek.push_back(TablaNev(atom.szoveg));
  return nevek;
}

std::vector<bool> SzabalyTerv::Alkalmazott(int atomok) const {
  std::vector<bool> alkalmazott(atomok, false);
  for (const EgyenlosegLepes& e : egyenlosegek) alkalmazott[e.atom] = true;
  return alkalmazott;
}

bool SzabalyTerv::Oszlop_e(const std::string& nev) const {
  return std::find(oszlopok.begin(), oszlopok.end(), nev) != oszlopok.end();
}

namespace {

}  // namespace

// The stored tables as the plans see them: each one's width, and the
// tables of each name in store order.
struct TablaFejek {
  std::vector<int> szelesseg;
  std::unordered_map<std::string, std::vector<int>> nev_szerint;

  void Felvesz(const std::string& nev, int szelesseg_) {
    nev_szerint[nev].push_back(static_cast<int>(szelesseg.size()));
    szelesseg.push_back(szelesseg_);
  }
  // The tables of the name, the first being the one lookups find.
  const std::vector<int>& Nevuek(const std::string& nev) const {
    static const std::vector<int> kNincs;
    const auto it = nev_szerint.find(nev);
    return it == nev_szerint.end() ? kNincs : it->second;
  }
};

namespace {

// Phase 1. Binding and which columns the join keeps.
void KotestTervez(const Szabaly& sz, const TablaFejek& fejek, SzabalyTerv& terv) {
  // Names that something after binding reads: the head's tokens, and both
  // sides of every atom with an operator.
  std::set<std::string> latott;
  {
    std::string fej = sz.fej, token;
    do {
      Szetvag(fej, token);
      latott.insert(token);
    } while (!token.empty());
  }
  std::string bal, op, jobb;
  std::map<std::string, int> kotott_db;  // bound columns per name
  for (int a = 0; a < static_cast<int>(sz.torzs.size()); ++a) {
    const std::string& szoveg = sz.torzs[a].szoveg;
    OperatortKi(szoveg, bal, op, jobb);
    if (!op.empty()) {
      latott.insert(bal);
      latott.insert(jobb);
    }
    if (!RelacioAtom_e(szoveg)) continue;
    KotottAtom k;
    k.atom = a;
    k.tabla_nev = TablaNev(szoveg);
    const std::vector<int>& nevuek = fejek.Nevuek(k.tabla_nev);
    k.tabla_index = nevuek.empty() ? -1 : nevuek.front();
    k.tabla_szelesseg = k.tabla_index >= 0 ? fejek.szelesseg[k.tabla_index] : 0;
    k.nevek = AtomTagok(szoveg);
    k.biztos_ures = k.tabla_index < 0;
    for (int c = 0; c < static_cast<int>(k.nevek.size()); ++c) {
      ++kotott_db[k.nevek[c]];
      if (!KotesKonstans_e(k.nevek[c])) continue;
      k.konstansok.push_back(c);
      // Cells beyond the table's width are empty, and a constant never is.
      if (c >= k.tabla_szelesseg) k.biztos_ures = true;
    }
    terv.kotott.push_back(std::move(k));
  }
  for (KotottAtom& k : terv.kotott)
    for (const std::string& nev : k.nevek)
      k.elhagyhato.push_back(!nev.empty() && latott.count(nev) == 0 && kotott_db[nev] <= 1);
  // The join's keys, in the order they first appear.
  std::set<std::string> volt;
  for (const KotottAtom& k : terv.kotott)
    for (const std::string& nev : k.nevek) {
      if (kotott_db[nev] < 2 || !volt.insert(nev).second) continue;
      terv.kapcsolo_nevek.push_back(nev);
      if (!nev.empty() && latott.count(nev) == 0) terv.csak_kapcsol.push_back(nev);
    }
  for (const KotottAtom& k : terv.kotott) terv.oszlopok.insert(terv.oszlopok.end(), k.nevek.begin(), k.nevek.end());
}

// Phase 2. Passes over the body until a pass applies no "=" atom: one whose
// right side is a constant, or a variable that names a column by then.
void EgyenlosegeketTervez(const Szabaly& sz, SzabalyTerv& terv) {
  const int n = static_cast<int>(sz.torzs.size());
  std::vector<bool> kesz(n, false);
  std::string bal, op, jobb;
  for (bool alkalmazott = true; alkalmazott;) {
    alkalmazott = false;
    for (int a = 0; a < n; ++a) {
      if (kesz[a] || RelacioAtom_e(sz.torzs[a].szoveg)) continue;
      OperatortKi(sz.torzs[a].szoveg, bal, op, jobb);
      if (op != "=") continue;
      const bool konstans = !Valtozo_e(jobb);
      if (!konstans && !terv.Oszlop_e(jobb)) continue;
      terv.egyenlosegek.push_back({a, bal, jobb, konstans, terv.Oszlop_e(bal)});
      terv.oszlopok.push_back(bal);
      kesz[a] = true;
      alkalmazott = true;
    }
  }
  for (int a = 0; a < n; ++a) {
    if (kesz[a] || RelacioAtom_e(sz.torzs[a].szoveg)) continue;
    OperatortKi(sz.torzs[a].szoveg, bal, op, jobb);
    if (op == "=") terv.nem_alkalmazott.push_back(a);
  }
  for (const EgyenlosegLepes& e : terv.egyenlosegek)
    if (!e.konstans && e.bal != e.jobb) terv.egyenlo_nevek.emplace_back(e.bal, e.jobb);
}

// Phase 3. Every atom that phase 2 did not apply.
void SzuroketTervez(const Szabaly& sz, SzabalyTerv& terv) {
  const std::vector<bool> alkalmazott = terv.Alkalmazott(static_cast<int>(sz.torzs.size()));
  std::string bal, op, jobb;
  for (int a = 0; a < static_cast<int>(sz.torzs.size()); ++a) {
    if (alkalmazott[a]) continue;
    terv.egyeztet = true;
    const std::string& szoveg = sz.torzs[a].szoveg;
    OperatortKi(szoveg, bal, op, jobb);
    if (op.empty()) {
      if (!RelacioAtom_e(szoveg)) terv.hatastalan.push_back(a);
      continue;
    }
    Szuro s;
    s.atom = a;
    s.bal = bal;
    s.muvelet = op[0];
    s.jobb = jobb;
    s.numerikus = SzamSzerint_e(jobb);
    s.szam = Szamertek(jobb);
    s.hatastalan = !terv.Oszlop_e(bal);
    // Every comparison but an "=" atom of phase 2 is sure to filter, so it
    // can thin the bound tables already; after phase 2 it only needs to see
    // the columns "=" atoms added under its name.
    s.kotesnel = op != "=" || RelacioAtom_e(szoveg);
    bool egyenloseg_oszlop = false;
    for (const EgyenlosegLepes& e : terv.egyenlosegek) egyenloseg_oszlop = egyenloseg_oszlop || e.bal == bal;
    s.utana = !s.hatastalan && (!s.kotesnel || egyenloseg_oszlop);
    const int index = static_cast<int>(terv.szurok.size());
    if (s.kotesnel)
      for (KotottAtom& k : terv.kotott)
        if (std::find(k.nevek.begin(), k.nevek.end(), bal) != k.nevek.end()) k.szurok.push_back(index);
    terv.szurok.push_back(std::move(s));
  }
}

// Phase 4. Every token of the head, its relation name and the empty token
// that ends it included, picks the first column of that name, if any.
void VetitestTervez(const Szabaly& sz, SzabalyTerv& terv) {
  std::string fej = sz.fej, token;
  do {
    Szetvag(fej, token);
    terv.fej_tokenek.push_back(token);
    if (terv.Oszlop_e(token)) terv.vetites.push_back(token);
  } while (!token.empty());
}

// Phase 5, and the headers it leaves for the rules after it.
void EgyesitestTervez(const Szabaly& sz, TablaFejek& fejek, SzabalyTerv& terv) {
  terv.cel_nev = TablaNev(sz.fej);
  const int szelesseg = static_cast<int>(terv.vetites.size());
  for (int i : fejek.Nevuek(terv.cel_nev)) {
    terv.cel_indexek.push_back(i);
    terv.elozo_szelessegek.push_back(fejek.szelesseg[i]);
    fejek.szelesseg[i] = szelesseg;
  }
  if (terv.cel_indexek.empty()) {
    terv.uj_index = static_cast<int>(fejek.szelesseg.size());
    fejek.Felvesz(terv.cel_nev, szelesseg);
  }
}

}  // namespace

SzabalyTervezo::SzabalyTervezo() : fejek_(std::make_unique<TablaFejek>()) {
  for (int i = 0; i < tabla_szam; ++i) fejek_->Felvesz(tabla[i].nev, tabla[i].oszlop_szam);
}

SzabalyTervezo::~SzabalyTervezo() = default;

SzabalyTerv SzabalyTervezo::Kovetkezo() {
  const Szabaly& sz = szabalyok[kovetkezo_];
  SzabalyTerv terv;
  terv.szabaly = kovetkezo_++;
  KotestTervez(sz, *fejek_, terv);
  EgyenlosegeketTervez(sz, terv);
  SzuroketTervez(sz, terv);
  VetitestTervez(sz, terv);
  EgyesitestTervez(sz, *fejek_, terv);
  return terv;
}

std::vector<SzabalyTerv> SzabalyokTervez() {
  SzabalyTervezo tervezo;
  std::vector<SzabalyTerv> tervek;
  tervek.reserve(szabaly_szam);
  for (int i = 0; i < szabaly_szam; ++i) tervek.push_back(tervezo.Kovetkezo());
  return tervek;
}
