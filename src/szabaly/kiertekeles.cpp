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
#include "szabaly/szabaly_terv.h"
#include "szabaly/terv_lepesek.h"

namespace {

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

// Phase 1. Binds every relation atom to a copy of the stored table its plan
// names (a table without data rows where there is none), thinned out by the
// filters the plan applies before the join, and joins the bound copies into
// munka_tabla: the product of the atoms in body order, columns of earlier
// atoms to the left and rows of earlier atoms varying slowest, followed by
// the selection of the rows whose equally named columns agree. The join
// itself runs in the order that builds the fewest rows (TobbKapcsol); the
// result is the same in every order. A body without relation atoms starts
// from the product of no tables: no columns and one data row.
void KotesEsSzorzas(const SzabalyTerv& terv, Tabla& munka_tabla, Fuggo& fuggo, SzabalyProfil* profil,
                    std::vector<Tabla>* olvasott) {
  std::vector<Tabla> kotott;
  for (const KotottAtom& k : terv.kotott) {
    Tabla t;
    if (k.tabla_index >= 0) {
      fuggo.Osszefesul(k.tabla_index);
      t = tabla[k.tabla_index];
    } else {
      t.sor_szam = 1;
    }
    if (olvasott != nullptr) olvasott->push_back(k.tabla_index >= 0 ? tabla[k.tabla_index] : Tabla());
    t.Kot(k.nevek, k.konstansok);
    Elhagy(k, t);  // first, so that filters copy fewer columns
    for (int s : k.szurok) SzuroAlkalmaz(terv.szurok[s], t);
    if (profil != nullptr) profil->kotott_sorok.push_back(t.AdatSorok());
    kotott.push_back(std::move(t));
  }
  KapcsolasTerv kapcsolas;
  munka_tabla = KotottakKapcsol(terv, kotott, profil != nullptr ? &kapcsolas : nullptr);
  if (profil != nullptr) {
    profil->sorrend = std::move(kapcsolas.sorrend);
    profil->lepes_sorok = std::move(kapcsolas.lepes_sorok);
  }
}

// Phase 2. The "=" atoms in the order the plan applies them: each adds a
// column holding its constant or a copy of the last column of its right
// side's name, and rows whose equally named columns disagree are dropped.
void Egyenlosegek(const SzabalyTerv& terv, Szabaly& szabaly, Tabla& munka_tabla) {
  for (const EgyenlosegLepes& e : terv.egyenlosegek) {
    EgyenlosegLep(e, munka_tabla);
    szabaly.torzs[e.atom].kesz = true;
  }
}

// Phase 3. The comparisons the plan leaves for after phase 2, then the
// selection of the rows whose equally named columns agree (it needs doing
// once, since filters only remove rows).
void Szuresek(const SzabalyTerv& terv, Tabla& munka_tabla) {
  if (!terv.egyeztet) return;
  for (const Szuro& s : terv.szurok)
    if (s.utana) SzuroAlkalmaz(s, munka_tabla);
  munka_tabla.Rosszat_ki();
}

// Phase 4. Each projected name picks the first column of that name.
void Vetites(const SzabalyTerv& terv, const Tabla& munka_tabla, Tabla& seged_tabla) {
  seged_tabla.cella.clear();
  seged_tabla.oszlop_szam = 0;
  seged_tabla.sor_szam = munka_tabla.sor_szam;
  for (const std::string& nev : terv.vetites) {
    const int k = munka_tabla.OszlopKeres(nev);
    if (k < 0) continue;  // not reached: the plan projects only names of columns
    seged_tabla.OszlopHozzaad(munka_tabla.cella[k].nev, munka_tabla.cella[k].adat);
  }
}

// Phase 5. The result goes in front of the rows of every stored table the
// plan names, which take its header and width, or becomes a new table at
// the end of the store.
void Egyesites(const SzabalyTerv& terv, const Tabla& seged_tabla, Fuggo& fuggo) {
  for (int i : terv.cel_indexek) fuggo.Hozzaad(i, seged_tabla);
  if (terv.uj_index >= 0) TablaFelvesz(terv.cel_nev, seged_tabla);
}

void SzabalyKiertekel(const SzabalyTerv& terv, Tabla& munka_tabla, Tabla& seged_tabla, Fuggo& fuggo,
                      SzabalyProfil* profil, std::vector<Tabla>* olvasott) {
  KotesEsSzorzas(terv, munka_tabla, fuggo, profil, olvasott);
  Egyenlosegek(terv, szabalyok[terv.szabaly], munka_tabla);
  Szuresek(terv, munka_tabla);
  Vetites(terv, munka_tabla, seged_tabla);
  if (profil != nullptr) profil->szarmaztatott = seged_tabla.AdatSorok();
  Egyesites(terv, seged_tabla, fuggo);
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
    for (std::string& nev : NevezettTablaNevek(i)) utolso[std::move(nev)] = i;
  std::vector<std::vector<std::string>> nevek(szabaly_szam);
  for (auto& [nev, i] : utolso) nevek[i].push_back(nev);
  return nevek;
}

// The stored tables by name, brought up to date with the tables that rules
// have added since the last look-up. A table keeps its name all run.
class NevSzerint {
 public:
  // The indexes of the stored tables named `nev`, ascending.
  const std::vector<int>& Indexek(const std::string& nev) {
    for (; ismert_ < tabla_szam; ++ismert_) indexek_[tabla[ismert_].nev].push_back(ismert_);
    const auto hol = indexek_.find(nev);
    return hol == indexek_.end() ? nincs_ : hol->second;
  }

 private:
  int ismert_ = 0;
  std::unordered_map<std::string, std::vector<int>> indexek_;
  const std::vector<int> nincs_{};
};

// After the last rule naming them (`nevek`): the stored tables of those
// names take their waiting results, and the large ones are normalised now,
// as TablakNormalizal() would: no rule reads or writes them any more, and
// what they shrink by is free for the next rule. The working tables are
// emptied first: the next rule starts them afresh. The tables go in store
// order; finding them costs their number, not the store's size.
void UtolsoSzabalyUtan(const std::vector<std::string>& nevek, NevSzerint& nev_szerint, Fuggo& fuggo,
                       Tabla& munka_tabla, Tabla& seged_tabla) {
  if (nevek.empty()) return;
  std::vector<int> indexek;
  for (const std::string& nev : nevek) {
    const std::vector<int>& ezek = nev_szerint.Indexek(nev);
    indexek.insert(indexek.end(), ezek.begin(), ezek.end());
  }
  std::sort(indexek.begin(), indexek.end());
  for (const int t : indexek) {
    fuggo.Osszefesul(t);
    if (tabla[t].AdatSorok() < kParhuzamosSorok) continue;
    munka_tabla = Tabla();
    seged_tabla = Tabla();
    // The progress line shows the sort, then the rules again.
    HaladasRendezendo(tabla[t].AdatSorok());
    HaladasFazis(Fazis::kNormalizalas);
    KoranNormalizal(t);
    HaladasFazis(Fazis::kSzabalyok);
  }
}

// What each rule will cost, for the progress line, as far as the store
// tells it now: one plus the rows of the stored tables its relation atoms
// name (a table an earlier rule will make counts nothing yet).
std::vector<std::uint64_t> BecsultSulyok() {
  std::unordered_map<std::string, std::uint64_t> sorok;
  for (int t = tabla_szam; t-- > 0;) sorok[tabla[t].nev] = tabla[t].AdatSorok();  // the first of a name
  std::vector<std::uint64_t> sulyok(szabaly_szam, 1);
  for (int i = 0; i < szabaly_szam; ++i) {
    const std::vector<std::string> nevek = NevezettTablaNevek(i);
    for (std::size_t k = 1; k < nevek.size(); ++k) {
      const auto hol = sorok.find(nevek[k]);
      if (hol != sorok.end()) sulyok[i] += hol->second;
    }
  }
  return sulyok;
}

// A rule's weight when it runs: one plus the rows of the tables it binds.
std::uint64_t Suly(const SzabalyTerv& terv) {
  std::uint64_t suly = 1;
  for (const KotottAtom& k : terv.kotott)
    if (k.tabla_index >= 0) suly += tabla[k.tabla_index].AdatSorok();
  return suly;
}

}  // namespace

void SzabalyokKiertekel(Tabla& munka_tabla, Tabla& seged_tabla, std::vector<SzabalyProfil>* profil,
                        Felvetel* felvetel) {
  using Ora = std::chrono::steady_clock;
  HaladasFazis(Fazis::kSzabalyok);
  const std::vector<std::vector<std::string>> utolsok =
      szabaly_utan_normalizal ? UtolsoSzabalyok() : std::vector<std::vector<std::string>>();
  // Each rule's plan is compiled just before it runs: the plans need only
  // the headers that earlier merges leave, and one plan at a time is held.
  SzabalyTervezo tervezo;
  if (felvetel != nullptr) {
    felvetel->eredeti = tabla;
    felvetel->olvasott.assign(szabaly_szam, {});
  }
  Fuggo fuggo;
  NevSzerint nev_szerint;
  // The progress line weighs the rules by what they cost: those to come as
  // the store tells now, the running one by the tables it binds.
  const bool haladas = HaladasLatszhat();
  std::vector<std::uint64_t> hatra_suly;
  if (haladas) {
    hatra_suly = BecsultSulyok();
    for (int i = szabaly_szam - 1; i > 0; --i) hatra_suly[i - 1] += hatra_suly[i];
    hatra_suly.push_back(0);
  }
  std::uint64_t kesz_suly = 0;
  for (int i = 0; i < szabaly_szam; ++i) {
    HaladasSzabaly(i + 1, szabaly_szam);
    const SzabalyTerv terv = tervezo.Kovetkezo();
    const std::uint64_t suly = haladas ? Suly(terv) : 0;
    if (haladas) HaladasSuly(kesz_suly, suly, kesz_suly + suly + hatra_suly[i + 1]);
    kesz_suly += suly;
    std::vector<Tabla>* olvasott = felvetel != nullptr ? &felvetel->olvasott[i] : nullptr;
    if (felvetel != nullptr && !felvetel->futtat.empty() && !felvetel->futtat[i]) {
      // Left out: it derives nothing, but a table it makes still takes its
      // place in the store, where later plans expect it.
      if (terv.uj_index >= 0) {
        Tabla ures;
        ures.sor_szam = 1;
        for (const std::string& nev : terv.vetites)
          ures.OszlopHozzaad(SzovegTar::Felvesz(nev), std::make_shared<OszlopAdat>());
        TablaFelvesz(terv.cel_nev, ures);
      }
      continue;
    }
    if (profil == nullptr) {
      SzabalyKiertekel(terv, munka_tabla, seged_tabla, fuggo, nullptr, olvasott);
    } else {
      SzabalyProfil& p = profil->emplace_back();
      const Ora::time_point kezdet = Ora::now();
      SzabalyKiertekel(terv, munka_tabla, seged_tabla, fuggo, &p, olvasott);
      p.ms = std::chrono::duration<double, std::milli>(Ora::now() - kezdet).count();
    }
    if (szabaly_utan_normalizal) UtolsoSzabalyUtan(utolsok[i], nev_szerint, fuggo, munka_tabla, seged_tabla);
  }
  fuggo.MindetOsszefesul();
}

void SzabalyUtanNormalizal(bool be) { szabaly_utan_normalizal = be; }

namespace {

// The tables from the first on that KorainNormalizal() found named by no
// rule, and whether one of them broke the run.
int vegleges_elol = 0;
bool vegleges_megszakadt = false;

// The names of the tables that some rule names, in its body or its head,
// gathered when the first table of a knowledge base is read.
std::unordered_set<std::string> nevezett_tablak;

bool Normalizalt_e(int index) {
  return static_cast<std::size_t>(index) < koran_normalizalt.size() && koran_normalizalt[index];
}

}  // namespace

void KorainNormalizal(int index) {
  if (index == 0) {  // a knowledge base begins: every rule is stored
    nevezett_tablak.clear();
    for (int i = 0; i < szabaly_szam; ++i)
      for (std::string& nev : NevezettTablaNevek(i)) nevezett_tablak.insert(std::move(nev));
    vegleges_elol = 0;
    vegleges_megszakadt = false;
  }
  const bool nevezett = nevezett_tablak.count(tabla[index].nev) > 0;
  if (!nevezett && tabla[index].AdatSorok() >= kParhuzamosSorok) KoranNormalizal(index);
  if (nevezett || index != vegleges_elol) vegleges_megszakadt = true;
  if (!vegleges_megszakadt) vegleges_elol = index + 1;
}

int VeglegesTablak() {
  for (int i = 0; i < vegleges_elol; ++i)
    if (!Normalizalt_e(i)) KoranNormalizal(i);
  return vegleges_elol;
}

void TablakNormalizal() {
  // Large tables one after another, each sorted on all threads; the others
  // side by side, a thread each.
  std::vector<int> nagyok, kicsik;
  std::vector<char> kesz;
  kesz.swap(koran_normalizalt);
  std::uint64_t rendezendo = 0;
  for (int i = 0; i < tabla_szam; ++i) {
    if (static_cast<std::size_t>(i) < kesz.size() && kesz[i]) continue;
    (tabla[i].AdatSorok() >= kParhuzamosSorok ? nagyok : kicsik).push_back(i);
    rendezendo += tabla[i].AdatSorok();
  }
  HaladasRendezendo(rendezendo);
  HaladasFazis(Fazis::kNormalizalas);
  for (int i : nagyok) {
    const std::uint64_t sorok = tabla[i].AdatSorok(), eddig = HaladasRendezettEddig();
    tabla[i].Normalizal();
    HaladasRendezett(sorok - std::min(sorok, HaladasRendezettEddig() - eddig));
  }
  MunkakFuttat(kicsik.size(), [&](std::size_t i) {
    const std::uint64_t sorok = tabla[kicsik[i]].AdatSorok();
    tabla[kicsik[i]].Normalizal();
    HaladasRendezett(sorok);
  });
}
