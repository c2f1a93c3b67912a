// Rule evaluation: the five phases of one rule, and the final normalisation.
#include "szabaly/kiertekeles.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "alap/haladas.h"
#include "gepezet/kapcsolas.h"
#include "gepezet/rendezes.h"
#include "alap/szalak.h"
#include "text_split/text_split.h"

namespace {

// The table name of a relation atom or of a rule's head: the text before
// its first delimiter.
std::string TablaNev(const std::string& atom) {
  std::string masolat = atom, nev;
  Szetvag(masolat, nev);
  return nev;
}

// Calls fn with the table name of the rule's head, then of each relation
// atom of its body: the tables the rule writes and reads.
template <class Fn>
void NevezettTablak(const Szabaly& szabaly, Fn fn) {
  fn(TablaNev(szabaly.fej));
  for (const Torzs& atom : szabaly.torzs)
    if (RelacioAtom_e(atom.szoveg)) fn(TablaNev(atom.szoveg));
}

// Rule results waiting to go in front of stored tables. A merge only files
// the result here; the stored table is rebuilt once, when a later rule reads
// it or evaluation ends, so a table that many rules add to is not copied
// once per rule.
class Fuggo {
 public:
  void Hozzaad(int index, const Tabla& eredmeny) {
    if (static_cast<std::size_t>(index) >= eredmenyek_.size()) eredmenyek_.resize(index + 1);
    eredmenyek_[index].push_back(eredmeny);
  }
  // Rebuilds stored table `index` with its waiting results.
  void Osszefesul(int index) {
    if (static_cast<std::size_t>(index) >= eredmenyek_.size() || eredmenyek_[index].empty()) return;
    std::vector<const Tabla*> jobbak;
    for (const Tabla& t : eredmenyek_[index]) jobbak.push_back(&t);
    tabla[index] = tabla[index].Unio(jobbak);
    eredmenyek_[index].clear();
  }
  void MindetOsszefesul() {
    for (std::size_t i = 0; i < eredmenyek_.size(); ++i) Osszefesul(static_cast<int>(i));
  }

 private:
  std::vector<std::vector<Tabla>> eredmenyek_;
};

// The atoms that are sure to filter in phase 3: all with an operator but
// the "=" atoms that phase 2 may apply instead. Each keeps or drops a row of
// the product by the cells of its columns of one name, so it can already
// thin out every bound table: the rows it drops there would be dropped
// later. Phase 3 still applies them, to the columns that phase 2 adds.
std::vector<const std::string*> BiztosSzurok(const Szabaly& szabaly) {
  std::vector<const std::string*> szurok;
  std::string bal, op, jobb;
  for (const Torzs& atom : szabaly.torzs) {
    OperatortKi(atom.szoveg, bal, op, jobb);
    if (!op.empty() && (op != "=" || RelacioAtom_e(atom.szoveg))) szurok.push_back(&atom.szoveg);
  }
  return szurok;
}

// The columns of bound tables that nothing after binding can see: phases 2
// to 4 look columns up by the head's tokens and by the two sides of atoms
// with an operator, and the join and the equal-name check look at names
// that two bound columns share. A column whose name is none of these only
// widens the join, so it is left out of it; the rows stay the same.
class Elhagyhato {
 public:
  explicit Elhagyhato(const Szabaly& szabaly) {
    std::string fej = szabaly.fej, token;
    do {
      Szetvag(fej, token);
      latott_.insert(token);
    } while (!token.empty());
    std::string bal, op, jobb;
    for (const Torzs& atom : szabaly.torzs) {
      OperatortKi(atom.szoveg, bal, op, jobb);
      if (!op.empty()) {
        latott_.insert(bal);
        latott_.insert(jobb);
      }
      if (RelacioAtom_e(atom.szoveg))
        for (std::string& tag : AtomTagok(atom.szoveg)) ++kotott_[std::move(tag)];
    }
  }

  // Drops such columns from a bound table. A table that was never filled
  // stays whole: its columns count as unnamed ones in the join.
  void Elhagy(Tabla& t) const {
    if (t.sor_szam == 0) return;
    std::vector<Oszlop> marad;
    for (Oszlop& o : t.cella) {
      const std::string nev(o.nev.Szoveg());
      const auto db = kotott_.find(nev);
      if (nev.empty() || latott_.count(nev) != 0 || db == kotott_.end() || db->second > 1)
        marad.push_back(std::move(o));
    }
    t.cella = std::move(marad);
    t.oszlop_szam = static_cast<int>(t.cella.size());
  }

  // The names that join bound tables and that nothing after binding sees:
  // once the join has made their columns agree, their cells are never read.
  std::unordered_set<std::string_view> CsakKapcsol() const {
    std::unordered_set<std::string_view> nevek;
    for (const auto& [nev, db] : kotott_)
      if (db > 1 && !nev.empty() && latott_.count(nev) == 0) nevek.insert(nev);
    return nevek;
  }

 private:
  std::unordered_set<std::string> latott_;
  std::unordered_map<std::string, int> kotott_;
};

// The "=" atoms whose two sides are variables: once phase 2 has applied
// one, every column of its left name agrees with every column of its right
// name (the right one found, or copied from a column that agrees with it),
// so where relation atoms bind both names the join may already demand it.
std::vector<std::pair<std::string, std::string>> EgyenloNevek(const Szabaly& szabaly) {
  std::vector<std::pair<std::string, std::string>> parok;
  std::string bal, op, jobb;
  for (const Torzs& atom : szabaly.torzs) {
    if (RelacioAtom_e(atom.szoveg)) continue;
    OperatortKi(atom.szoveg, bal, op, jobb);
    if (op == "=" && Valtozo_e(jobb) && bal != jobb) parok.emplace_back(bal, jobb);
  }
  return parok;
}

// Phase 1. Binds every relation atom to a copy of the first stored table of
// its name (thinned out by BiztosSzurok) and joins the bound copies into
// munka_tabla: the product of the atoms in body order, columns of earlier
// atoms to the left and rows of earlier atoms varying slowest, followed by
// the selection of the rows whose equally named columns agree. The join
// itself runs in the order that builds the fewest rows (TobbKapcsol); the
// result is the same in every order. A name that no stored table bears
// binds like a table without data rows. A body without relation atoms
// starts from the product of no tables: no columns and one data row.
void KotesEsSzorzas(const Szabaly& szabaly, const std::vector<const std::string*>& szurok, Tabla& munka_tabla,
                    Fuggo& fuggo, SzabalyProfil* profil) {
  const Elhagyhato elhagyhato(szabaly);
  std::vector<Tabla> kotott;
  for (const Torzs& atom : szabaly.torzs) {
    if (!RelacioAtom_e(atom.szoveg)) continue;
    const int index = TablaKeres(TablaNev(atom.szoveg));
    Tabla t;
    if (index >= 0) {
      fuggo.Osszefesul(index);
      t = tabla[index];
    } else {
      t.sor_szam = 1;
    }
    t.Szures_szabaly(atom.szoveg);
    elhagyhato.Elhagy(t);  // first, so that filters copy fewer columns
    for (const std::string* szuro : szurok) t.Szures(*szuro);
    if (profil != nullptr) profil->kotott_sorok.push_back(t.AdatSorok());
    kotott.push_back(std::move(t));
  }
  if (kotott.empty()) {
    munka_tabla = Tabla();
    munka_tabla.sor_szam = 2;
  } else if (kotott.size() == 1) {
    munka_tabla = std::move(kotott[0]);
  } else {
    std::vector<const Tabla*> tablak;
    for (const Tabla& t : kotott) tablak.push_back(&t);
    KapcsolasTerv terv;
    const std::unordered_set<std::string_view> csak_kapcsol = elhagyhato.CsakKapcsol();
    munka_tabla = TobbKapcsol(tablak, EgyenloNevek(szabaly), profil != nullptr ? &terv : nullptr, nullptr, &csak_kapcsol);
    if (profil != nullptr) {
      profil->sorrend = std::move(terv.sorrend);
      profil->lepes_sorok = std::move(terv.lepes_sorok);
    }
  }
}

// Adds the column of an "=" atom if it can be applied now: its right side
// is a constant, or a variable naming a column that exists already (the
// last of that name). Returns whether it was applied.
bool EgyenlosegAlkalmaz(const std::string& bal, const std::string& jobb, Tabla& munka_tabla) {
  std::shared_ptr<OszlopAdat> adat;
  if (!Valtozo_e(jobb)) {
    adat = std::make_shared<OszlopAdat>(munka_tabla.AdatSorok(), SzovegTar::Felvesz(jobb));
  } else {
    for (int k = munka_tabla.oszlop_szam - 1; k >= 0 && !adat; --k)
      if (munka_tabla.cella[k].nev.Szoveg() == jobb) adat = munka_tabla.cella[k].adat;
    if (!adat) return false;
  }
  munka_tabla.OszlopHozzaad(SzovegTar::Felvesz(bal), std::move(adat));
  return true;
}

// Phase 2. Passes over the body until a pass applies no "=" atom; an atom
// that cannot be applied yet is retried by the next pass.
void Egyenlosegek(Szabaly& szabaly, Tabla& munka_tabla) {
  std::string bal, op, jobb;
  for (bool alkalmazott = true; alkalmazott;) {
    alkalmazott = false;
    for (Torzs& atom : szabaly.torzs) {
      if (atom.kesz || RelacioAtom_e(atom.szoveg)) continue;
      OperatortKi(atom.szoveg, bal, op, jobb);
      if (op != "=" || !EgyenlosegAlkalmaz(bal, jobb, munka_tabla)) continue;
      atom.kesz = true;
      munka_tabla.Rosszat_ki();
      alkalmazott = true;
    }
  }
}

// Phase 3. Every atom not applied in phase 2 filters munka_tabla, and rows
// whose equally named columns disagree are dropped. That selection is what
// turns the bound atoms into a join; it needs doing once, since filters only
// remove rows. The sure filters (BiztosSzurok) have already passed every
// cell that binding brought, the first `kotott_oszlopok` columns: such a
// filter matters only when phase 2 added a column of its name.
void Szuresek(const Szabaly& szabaly, const std::vector<const std::string*>& szurok, Tabla& munka_tabla,
              int kotott_oszlopok) {
  std::string bal, op, jobb;
  bool egyeztetve = false;
  for (const Torzs& atom : szabaly.torzs) {
    if (atom.kesz) continue;
    bool kell = true;
    if (std::find(szurok.begin(), szurok.end(), &atom.szoveg) != szurok.end()) {
      OperatortKi(atom.szoveg, bal, op, jobb);
      kell = false;
      for (int k = kotott_oszlopok; k < munka_tabla.oszlop_szam && !kell; ++k)
        kell = munka_tabla.cella[k].nev.Szoveg() == bal;
    }
    if (kell) munka_tabla.Szures(atom.szoveg);
    if (!egyeztetve) munka_tabla.Rosszat_ki();
    egyeztetve = true;
  }
}

// Phase 4. Every token of the head, its relation name and the empty token
// that ends it included, picks the first column of that name, if any.
void Vetites(const Szabaly& szabaly, const Tabla& munka_tabla, Tabla& seged_tabla) {
  seged_tabla.cella.clear();
  seged_tabla.oszlop_szam = 0;
  seged_tabla.sor_szam = munka_tabla.sor_szam;
  std::string fej = szabaly.fej, token;
  do {
    Szetvag(fej, token);
    const int k = munka_tabla.OszlopKeres(token);
    if (k >= 0) seged_tabla.OszlopHozzaad(munka_tabla.cella[k].nev, munka_tabla.cella[k].adat);
  } while (!token.empty());
}

// Phase 5. The result goes in front of the rows of every stored table named
// like the head, which take its header and width; without such a table it
// becomes a new one at the end of the store.
void Egyesites(const Szabaly& szabaly, const Tabla& seged_tabla, Fuggo& fuggo) {
  const std::string nev = TablaNev(szabaly.fej);
  bool volt = false;
  for (int i = 0; i < tabla_szam; ++i) {
    if (tabla[i].nev != nev) continue;
    fuggo.Hozzaad(i, seged_tabla);
    volt = true;
  }
  if (!volt) TablaFelvesz(nev, seged_tabla);
}

}  // namespace

bool RelacioAtom_e(const std::string& atom) { return !atom.empty() && atom.back() == ')'; }

namespace {

void SzabalyKiertekel(Szabaly& szabaly, Tabla& munka_tabla, Tabla& seged_tabla, Fuggo& fuggo,
                      SzabalyProfil* profil) {
  const std::vector<const std::string*> szurok = BiztosSzurok(szabaly);
  KotesEsSzorzas(szabaly, szurok, munka_tabla, fuggo, profil);
  const int kotott_oszlopok = munka_tabla.oszlop_szam;
  Egyenlosegek(szabaly, munka_tabla);
  Szuresek(szabaly, szurok, munka_tabla, kotott_oszlopok);
  Vetites(szabaly, munka_tabla, seged_tabla);
  if (profil != nullptr) profil->szarmaztatott = seged_tabla.AdatSorok();
  Egyesites(szabaly, seged_tabla, fuggo);
}

// The stored tables normalised before TablakNormalizal() (by index).
std::vector<char> koran_normalizalt;

// Whether SzabalyokKiertekel() normalises tables after their last rule.
bool szabaly_utan_normalizal = false;

void KoranNormalizal(int index) {
  tabla[index].Normalizal();
  if (koran_normalizalt.size() <= static_cast<std::size_t>(index)) koran_normalizalt.resize(index + 1, 0);
  koran_normalizalt[index] = 1;
}

// For each rule, the names of the tables whose last rule it is: no later
// rule names them, in its head or its body.
std::vector<std::vector<std::string>> UtolsoSzabalyok() {
  std::unordered_map<std::string, int> utolso;
  for (int i = 0; i < szabaly_szam; ++i)
    NevezettTablak(szabalyok[i], [&](std::string nev) { utolso[std::move(nev)] = i; });
  std::vector<std::vector<std::string>> nevek(szabaly_szam);
  for (auto& [nev, i] : utolso) nevek[i].push_back(nev);
  return nevek;
}

// After the last rule naming them (`nevek`): the stored tables of those
// names take their waiting results, and the large ones are normalised now,
// as TablakNormalizal() would: no rule reads or writes them any more, and
// what they shrink by is free for the next rule. The working tables are
// emptied first: the next rule starts them afresh.
void UtolsoSzabalyUtan(const std::vector<std::string>& nevek, Fuggo& fuggo, Tabla& munka_tabla,
                       Tabla& seged_tabla) {
  if (nevek.empty()) return;
  for (int t = 0; t < tabla_szam; ++t) {
    if (std::find(nevek.begin(), nevek.end(), tabla[t].nev) == nevek.end()) continue;
    fuggo.Osszefesul(t);
    if (tabla[t].AdatSorok() < kParhuzamosSorok) continue;
    munka_tabla = Tabla();
    seged_tabla = Tabla();
    KoranNormalizal(t);
  }
}

}  // namespace

void SzabalyokKiertekel(Tabla& munka_tabla, Tabla& seged_tabla, std::vector<SzabalyProfil>* profil) {
  using Ora = std::chrono::steady_clock;
  HaladasFazis(Fazis::kSzabalyok);
  const std::vector<std::vector<std::string>> utolsok =
      szabaly_utan_normalizal ? UtolsoSzabalyok() : std::vector<std::vector<std::string>>();
  Fuggo fuggo;
  for (int i = 0; i < szabaly_szam; ++i) {
    HaladasSzabaly(i + 1, szabaly_szam);
    if (profil == nullptr) {
      SzabalyKiertekel(szabalyok[i], munka_tabla, seged_tabla, fuggo, nullptr);
    } else {
      SzabalyProfil& p = profil->emplace_back();
      const Ora::time_point kezdet = Ora::now();
      SzabalyKiertekel(szabalyok[i], munka_tabla, seged_tabla, fuggo, &p);
      p.ms = std::chrono::duration<double, std::milli>(Ora::now() - kezdet).count();
    }
    if (szabaly_utan_normalizal) UtolsoSzabalyUtan(utolsok[i], fuggo, munka_tabla, seged_tabla);
  }
  fuggo.MindetOsszefesul();
}

void SzabalyUtanNormalizal(bool be) { szabaly_utan_normalizal = be; }

void KorainNormalizal(int index) {
  if (tabla[index].AdatSorok() < kParhuzamosSorok) return;
  bool nevezett = false;
  for (const Szabaly& szabaly : szabalyok)
    NevezettTablak(szabaly, [&](const std::string& nev) { nevezett = nevezett || nev == tabla[index].nev; });
  if (!nevezett) KoranNormalizal(index);
}

void TablakNormalizal() {
  HaladasFazis(Fazis::kNormalizalas);
  // Large tables one after another, each sorted on all threads; the others
  // side by side, a thread each.
  std::vector<int> kicsik;
  std::vector<char> kesz;
  kesz.swap(koran_normalizalt);
  for (int i = 0; i < tabla_szam; ++i) {
    if (static_cast<std::size_t>(i) < kesz.size() && kesz[i]) continue;
    if (tabla[i].AdatSorok() >= kParhuzamosSorok) {
      HaladasTabla(i + 1, tabla_szam);
      tabla[i].Normalizal();
    } else {
      kicsik.push_back(i);
    }
  }
  MunkakFuttat(kicsik.size(), [&](std::size_t i) {
    HaladasTabla(kicsik[i] + 1, tabla_szam);
    tabla[kicsik[i]].Normalizal();
  });
}
