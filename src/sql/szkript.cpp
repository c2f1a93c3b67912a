// The script of a knowledge base, its data lines, and its results read
// back into the stores.
#include "sql/szkript.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "alap/szalak.h"
#include "szabaly/szabaly_terv.h"
#include "tabla/store.h"

namespace {


// A stored table as the script sees it between rules.
struct TablaAllapot {
  std::string nev;
  int szelesseg = 0;                // its width now
  std::vector<std::string> fejlec;  // its header now
  bool tiszta = false;              // holds only the rows read, at positions 0, 1, ...
  bool beolvasott = false;          // a stored table: rows read from the file may be in it
  bool pozicioval = true;           // has the column `sor` (false only where no rule adds rows)
  std::int64_t sorok = 0;           // how many, when tiszta
  std::vector<int> szelessegek;     // the widths its merges give it, in rule order
  std::size_t egyesitesek = 0;      // merges done so far
  int fizikai = 0;                  // the most columns it ever has
};

std::vector<TablaAllapot> KezdoAllapot() {
  std::vector<TablaAllapot> allapot(tabla_szam);
  for (int i = 0; i < tabla_szam; ++i) {
    const Tabla& t = tabla[i];
    TablaAllapot& a = allapot[i];
    a.nev = t.nev;
    a.szelesseg = a.fizikai = t.oszlop_szam;
    for (int k = 0; k < t.oszlop_szam; ++k) {
      const Cella nev = FejCella(t, k);
      a.fejlec.emplace_back(nev.Szoveg());
    }
    a.tiszta = a.beolvasott = true;
    a.sorok = static_cast<std::int64_t>(t.AdatSorok());
  }
  return allapot;
}

// The tables the rule's rows go to: every stored one of the head's name, or
// the new one.
std::vector<int> Celok(const SzabalyTerv& terv) {
  return terv.uj_index >= 0 ? std::vector<int>{terv.uj_index} : terv.cel_indexek;
}

// The widths every table takes over the run, and the tables rules make.
void SzelessegeketGyujt(const std::vector<SzabalyTerv>& tervek, std::vector<TablaAllapot>& allapot) {
  for (const SzabalyTerv& terv : tervek) {
    const int w = static_cast<int>(terv.vetites.size());
    if (terv.uj_index >= 0) {
      assert(terv.uj_index == static_cast<int>(allapot.size()));
      TablaAllapot uj;
      uj.nev = terv.cel_nev;
      allapot.push_back(std::move(uj));
    }
    for (int c : Celok(terv)) {
      allapot[c].szelessegek.push_back(w);
      allapot[c].fizikai = std::max(allapot[c].fizikai, w);
    }
  }
}

std::string SzabalySzoveg(int szabaly) {
  const Szabaly& sz = szabalyok[szabaly];
  std::string szoveg = sz.fej + "<-";
  for (int a = 0; a < sz.torzs_szam; ++a) szoveg += (a ? "," : "") + sz.torzs[a].szoveg;
  return szoveg;
}

// The position of a row of table `t` in FROM item `alias` (empty: the
// table's own columns). Rows read from the file that the engine numbers
// (SorAzonosito) have no `sor`.
std::string PozicioKif(const Nyelvjaras& ny, const TablaAllapot& t, const std::string& alias) {
  const std::string elo = alias.empty() ? "" : alias + ".";
  const std::string azonosito = ny.SorAzonosito();
  if (azonosito.empty() || !t.beolvasott) return elo + "sor";
  if (t.tiszta) return elo + azonosito;
  return "coalesce(" + elo + "sor, " + elo + azonosito + ")";
}

std::string OszlopLista(int oszlopok) {
  std::string lista;
  for (int k = 0; k < oszlopok; ++k) lista += OszlopNev(k) + ", ";
  return lista + "sor";
}

// The query of a rule's rows. `ures` is set when it derives none whatever
// the data: a relation atom names no table, or holds a constant beyond its
// table's width.
Lekerdezes SzabalyLekerdezes(const Nyelvjaras& ny, const SzkriptBeallitas& beallitas, const SzabalyTerv& terv,
                             const std::vector<TablaAllapot>& allapot, bool& ures) {
  Lekerdezes l;
  ures = false;
  // Each name stands for its first column; every later column of the name
  // must agree with it.
  std::map<std::string, std::string> kanonikus;
  auto felvesz = [&](const std::string& nev, const std::string& kif) {
    const auto [it, uj] = kanonikus.emplace(nev, kif);
    if (!uj && it->second != kif) l.feltetelek.push_back(it->second + " = " + kif);
  };
  // Phase 1: the bound atoms, their constants, the join.
  bool tisztak = true;
  // The product of the tables' rows must fit in the positions of one rule.
  const long double hatar = std::ldexp(1.0L, ny.SzabalyBitek());
  long double szorzat = 1;
  for (std::size_t i = 0; i < terv.kotott.size(); ++i) {
    const KotottAtom& k = terv.kotott[i];
    ures = ures || k.biztos_ures;
    if (k.tabla_index < 0) continue;
    const std::string alias = "a" + std::to_string(i);
    l.forras.push_back(TablaAzonosito(beallitas, k.tabla_index) + " AS " + alias);
    const TablaAllapot& t = allapot[k.tabla_index];
    l.rendezes.push_back(PozicioKif(ny, t, alias));
    szorzat *= static_cast<long double>(std::max<std::int64_t>(t.sorok, 1));
    if (!t.tiszta || szorzat > hatar) tisztak = false;
    for (std::size_t c = 0; c < k.nevek.size(); ++c) {
      const std::string kif = static_cast<int>(c) < k.tabla_szelesseg
                                  ? alias + "." + OszlopNev(static_cast<int>(c))
                                  : ny.Literal("");
      if (std::find(k.konstansok.begin(), k.konstansok.end(), static_cast<int>(c)) != k.konstansok.end())
        l.feltetelek.push_back(kif + " = " + ny.Literal(k.nevek[c]));
      felvesz(k.nevek[c], kif);
    }
  }
  if (ures) return l;
  // A product of tables that hold only the rows read is ranked by its
  // positions, as digits of a mixed radix number, without a sort.
  if (tisztak && !l.forras.empty()) {
    std::string kif;
    for (std::size_t i = 0; i < terv.kotott.size(); ++i) {
      const std::string sor = PozicioKif(ny, allapot[terv.kotott[i].tabla_index], "a" + std::to_string(i));
      if (kif.empty()) {
        kif = "CAST(" + sor + " AS " + ny.PozicioTipus() + ")";
      } else {
        kif = "(" + kif + ") * " + std::to_string(std::max<std::int64_t>(allapot[terv.kotott[i].tabla_index].sorok, 1)) +
              " + " + sor;
      }
    }
    l.sorszam_kif = kif;
  }
  // Phase 2: "=" atoms, a constant or the column of the right side's name.
  for (const EgyenlosegLepes& e : terv.egyenlosegek)
    felvesz(e.bal, e.konstans ? ny.Literal(e.jobb) : kanonikus.at(e.jobb));
  // Phase 3: comparisons; all columns of a name agree, so the first one stands for all.
  for (const Szuro& s : terv.szurok) {
    if (s.hatastalan) continue;
    const std::string& kif = kanonikus.at(s.bal);
    const std::string muvelet(1, s.muvelet);
    if (s.numerikus) {
      l.feltetelek.push_back(ny.Szam(beallitas.sema, kif) + " " + muvelet + " " + std::to_string(s.szam));
    } else {
      l.feltetelek.push_back(kif + " " + muvelet + " " + ny.Literal(s.jobb));
    }
  }
  // Phase 4: the head's names.
  for (const std::string& nev : terv.vetites) l.oszlopok.push_back(kanonikus.at(nev));
  l.alap = ny.SzabalyAlap(terv.szabaly);
  return l;
}

// The statements of one rule, and the tables' state after it.
std::string SzabalySql(const Nyelvjaras& ny, const SzkriptBeallitas& beallitas, const SzabalyTerv& terv,
                       std::vector<TablaAllapot>& allapot) {
  std::string sql = "-- line " + std::to_string(terv.szabaly + 1) + ": " + MegjegyzesSzoveg(SzabalySzoveg(terv.szabaly)) + "\n";
  bool ures = false;
  const Lekerdezes l = SzabalyLekerdezes(ny, beallitas, terv, allapot, ures);
  const std::vector<int> celok = Celok(terv);
  const int w = static_cast<int>(terv.vetites.size());
  if (ures) {
    sql += "-- derives no rows: a relation atom names no table, or a constant beyond its table's width\n";
  } else if (celok.size() == 1) {
    sql += ny.Beszur(TablaAzonosito(beallitas, celok[0]), l);
  } else {
    const std::string atmeneti = beallitas.sema + ".r";
    sql += ny.UjTablaba(atmeneti, l);
    for (int c : celok)
      sql += "INSERT INTO " + TablaAzonosito(beallitas, c) + " (" + OszlopLista(w) + ") SELECT " + OszlopLista(w) +
             " FROM " + atmeneti + ";\n";
    sql += "DROP TABLE " + atmeneti + ";\n";
  }
  for (int c : celok) {
    TablaAllapot& t = allapot[c];
    const int regi = terv.uj_index >= 0 ? 0 : t.szelesseg;
    ++t.egyesitesek;
    // Cells the narrowed rows lose must read as empty if a later merge
    // widens the table again.
    int kesobb = w;
    for (std::size_t m = t.egyesitesek; m < t.szelessegek.size(); ++m) kesobb = std::max(kesobb, t.szelessegek[m]);
    if (regi > w && kesobb > w) sql += ny.Uresit(TablaAzonosito(beallitas, c), w, std::min(regi, kesobb));
    t.szelesseg = w;
    t.fejlec = terv.vetites;
    t.tiszta = false;
  }
  return sql;
}

int HexJegy(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends the bytes of `hex` to `bajtok`; false (and part of them appended)
// when it is not hex.
bool HexDekodol(std::string_view hex, std::string& bajtok) {
  if (hex.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int fo = HexJegy(hex[i]), al = HexJegy(hex[i + 1]);
    if (fo < 0 || al < 0) return false;
    bajtok += static_cast<char>(fo * 16 + al);
  }
  return true;
}

// Undoes VisszaperIr (and an engine's escaping of more bytes),
// appending to `bajtok`.
bool VisszaperDekodol(std::string_view szoveg, std::string& bajtok) {
  for (std::size_t i = 0; i < szoveg.size();) {
    const std::size_t per = szoveg.find('\\', i);
    if (per == std::string_view::npos) {
      bajtok.append(szoveg.substr(i));
      break;
    }
    bajtok.append(szoveg.substr(i, per - i));
    if (per + 4 > szoveg.size() || szoveg[per + 1] != 'x') return false;
    const int fo = HexJegy(szoveg[per + 2]), al = HexJegy(szoveg[per + 3]);
    if (fo < 0 || al < 0) return false;
    bajtok += static_cast<char>(fo * 16 + al);
    i = per + 4;
  }
  return true;
}

}  // namespace

std::string TablaAzonosito(const SzkriptBeallitas& beallitas, int index) {
  return beallitas.sema + ".t" + std::to_string(index);
}

std::string AdatFajl(const Nyelvjaras& ny, const SzkriptBeallitas& beallitas, int index) {
  return beallitas.mappa + "/t" + std::to_string(index) + ny.Kiterjesztes();
}

std::string KimenetFajl(const Nyelvjaras& ny, const SzkriptBeallitas& beallitas, int index) {
  return beallitas.mappa + "/e" + std::to_string(index) + ny.Kiterjesztes();
}

namespace {

// Whether every cell of the stored tables is plain text (NyomtathatoSzoveg).
// Large tables are read on every thread.
bool TarakNyomtathatok() {
  std::atomic<bool> nyomtathato{true};
  for (int i = 0; i < tabla_szam && nyomtathato.load(std::memory_order_relaxed); ++i) {
    const Tabla& t = tabla[i];
    for (const Oszlop& o : t.cella) {
      const Cella* c = o.adat->data();
      SzeletenkentFuttat(t.AdatSorok(), std::size_t{1} << 16, [&](std::size_t eleje, std::size_t veg) {
        if (!nyomtathato.load(std::memory_order_relaxed)) return;
        for (std::size_t r = eleje; r < veg; ++r)
          if (!NyomtathatoSzoveg(c[r].Szoveg())) {
            nyomtathato.store(false, std::memory_order_relaxed);
            return;
          }
      });
    }
  }
  return nyomtathato.load();
}

SqlSzkript SzkriptEpit(const Nyelvjaras& ny, const SzkriptBeallitas& beallitas);

}  // namespace

SqlSzkript SzkriptKeszit(const Nyelvjaras& ny, const SzkriptBeallitas& beallitas) {
  ny.SzovegIgeny(TarakNyomtathatok());
  SqlSzkript szkript = SzkriptEpit(ny, beallitas);
  if (ny.SzovegElvetve()) {
    ny.SzovegIgeny(false);
    szkript = SzkriptEpit(ny, beallitas);
  }
  return szkript;
}

namespace {

SqlSzkript SzkriptEpit(const Nyelvjaras& ny, const SzkriptBeallitas& beallitas) {
  assert(!beallitas.mappa.empty() || ny.SzkriptbenAdat_e());
  const std::vector<SzabalyTerv> tervek = SzabalyokTervez();
  std::vector<TablaAllapot> allapot = KezdoAllapot();
  {
    std::vector<TablaAllapot> elore = allapot;
    SzelessegeketGyujt(tervek, elore);
    for (std::size_t i = 0; i < allapot.size(); ++i) {
      allapot[i].szelessegek = elore[i].szelessegek;
      allapot[i].fizikai = elore[i].fizikai;
    }
    for (std::size_t i = allapot.size(); i < elore.size(); ++i) {
      allapot.push_back(elore[i]);
      allapot.back().szelessegek = elore[i].szelessegek;
    }
  }
  const int eredeti = tabla_szam;
  // The bits the largest product of tables read from the file takes.
  long double legnagyobb = 1;
  for (const SzabalyTerv& terv : tervek) {
    long double szorzat = 1;
    for (const KotottAtom& k : terv.kotott)
      if (k.tabla_index >= 0 && k.tabla_index < eredeti)
        szorzat *= static_cast<long double>(std::max<std::size_t>(tabla[k.tabla_index].AdatSorok(), 1));
    legnagyobb = std::max(legnagyobb, szorzat);
  }
  int bitek = 40;
  while (bitek < 64 && std::ldexp(1.0L, bitek) < legnagyobb) ++bitek;
  ny.PozicioIgeny(bitek, szabaly_szam);
  ny.SorAzonositoIgeny(!beallitas.tranzakcio);
  // Where the engine numbers the rows read, a stored table that no rule
  // adds to needs no positions of its own (unless it has no cells: its
  // rows are loaded with their positions).
  if (!ny.SorAzonosito().empty())
    for (int i = 0; i < eredeti; ++i)
      allapot[i].pozicioval = !allapot[i].szelessegek.empty() || tabla[i].oszlop_szam == 0;
  SqlSzkript szkript;
  szkript.szabalyok = szabaly_szam;
  auto lepes = [&](SzkriptLepes::Fajta fajta, std::string sql, int tabla_index, int szabaly) {
    szkript.lepesek.push_back({fajta, std::move(sql), tabla_index, szabaly});
  };
  lepes(SzkriptLepes::kSql, "-- kbsql: " + std::to_string(szabaly_szam) + " rules, " + std::to_string(allapot.size()) +
                                " tables, on " + ny.Nev() + "\n" + ny.Nyitas(beallitas.sema, beallitas.tranzakcio, beallitas.mappa),
        -1, -1);
  std::string letrehoz = "-- the tables: t<i> is the i-th table of the store, c<k> its k-th column, sor the row's position\n";
  for (std::size_t i = 0; i < allapot.size(); ++i) {
    letrehoz += "-- t" + std::to_string(i) + ": " + MegjegyzesSzoveg(allapot[i].nev) +
                (static_cast<int>(i) < eredeti ? "" : " (made by a rule)") + "\n";
    letrehoz += ny.TablaLetrehoz(TablaAzonosito(beallitas, static_cast<int>(i)), allapot[i].fizikai, allapot[i].pozicioval);
  }
  lepes(SzkriptLepes::kSql, letrehoz, -1, -1);
  for (SzkriptLepes& l : szkript.lepesek) l.mindenhol = true;
  for (int i = 0; i < eredeti; ++i) {
    if (tabla[i].AdatSorok() == 0) continue;
    const std::string fajl = beallitas.mappa.empty() ? "" : AdatFajl(ny, beallitas, i);
    lepes(SzkriptLepes::kBetoltes,
          "-- the " + std::to_string(tabla[i].AdatSorok()) + " rows of t" + std::to_string(i) + "\n" +
              ny.Betolt(TablaAzonosito(beallitas, i), tabla[i].oszlop_szam, fajl),
          i, -1);
  }
  // Only the tables stored when the run began are in `allapot` now; those
  // rules make are added as their rules come.
  std::vector<TablaAllapot> tablak(allapot.begin(), allapot.begin() + eredeti);
  std::vector<TablaAllapot> ujak(allapot.begin() + eredeti, allapot.end());
  std::size_t kovetkezo_uj = 0;
  for (const SzabalyTerv& terv : tervek) {
    if (terv.uj_index >= 0) tablak.push_back(ujak[kovetkezo_uj++]);
    lepes(SzkriptLepes::kSql, SzabalySql(ny, beallitas, terv, tablak), -1, terv.szabaly);
  }
  for (std::size_t i = 0; i < tablak.size(); ++i) {
    const int index = static_cast<int>(i);
    const std::string fajl = beallitas.mappa.empty() ? "" : KimenetFajl(ny, beallitas, index);
    lepes(SzkriptLepes::kKiadas,
          "-- the result of t" + std::to_string(i) + ", " + MegjegyzesSzoveg(tablak[i].nev) + "\n" +
              ny.Kiad(TablaAzonosito(beallitas, index), index, tablak[i].szelesseg, PozicioKif(ny, tablak[i], ""), fajl),
          index, -1);
    szkript.tablak.push_back({tablak[i].nev, tablak[i].fejlec});
  }
  lepes(SzkriptLepes::kSql, ny.Zaras(beallitas.sema, beallitas.tranzakcio, beallitas.megtart), -1, -1);
  return szkript;
}

}  // namespace

AdatIro::AdatIro(const Nyelvjaras& ny, int index, std::string folytat)
    : elvalaszto_(ny.Elvalaszto()),
      kodolas_(ny.Kodolas()),
      elotag_(ny.HexElotag()),
      utotag_(ny.HexUtotag()),
      eleje_(ny.AdatsorEleje()),
      vege_(ny.AdatsorVege()),
      folytat_(std::move(folytat)),
      darab_(folytat_.empty() ? 0 : ny.AdatDarab()),
      index_(index),
      pozicio_(ny.SorAzonosito().empty() || tabla[index].oszlop_szam == 0) {}

namespace {

// Writes `szam` in decimal at `p`; returns the end.
char* SzamIr(char* p, std::size_t szam) {
  char jegyek[24];
  char* j = jegyek + sizeof jegyek;
  do {
    *--j = static_cast<char>('0' + szam % 10);
    szam /= 10;
  } while (szam != 0);
  const std::size_t n = static_cast<std::size_t>(jegyek + sizeof jegyek - j);
  std::memcpy(p, j, n);
  return p + n;
}

// Writes byte `b` as two lower-case hex digits at `p`; returns the end.
char* HexIr(char* p, unsigned char b) {
  static const char kJegyek[] = "0123456789abcdef";
  *p++ = kJegyek[b >> 4];
  *p++ = kJegyek[b & 15];
  return p;
}

// Writes `bajtok` at `p` for the escaped transfer: printable ASCII but the
// backslash (NyomtathatoBajt) as it is, every other byte as \xHH. Returns
// the end. REQUIRES: room for 4 bytes a byte.
char* VisszaperIr(char* p, std::string_view bajtok) {
  if (NyomtathatoSzoveg(bajtok)) {
    if (!bajtok.empty()) std::memcpy(p, bajtok.data(), bajtok.size());  // an empty cell's text may have no address
    return p + bajtok.size();
  }
  for (unsigned char b : bajtok) {
    if (NyomtathatoBajt(b)) {
      *p++ = static_cast<char>(b);
    } else {
      *p++ = '\\';
      *p++ = 'x';
      p = HexIr(p, b);
    }
  }
  return p;
}

}  // namespace

bool AdatIro::Kovetkezo(std::string& ki, std::size_t meret) {
  const Tabla& t = tabla[index_];
  const std::size_t sorok = t.AdatSorok(), eleje = ki.size();
  std::vector<const Cella*> oszlopok;
  for (const Oszlop& o : t.cella) oszlopok.push_back(o.adat->data());
  // Per cell at most: the separator, the prefix and suffix, and 4 bytes
  // (\xHH, or two hex digits) a byte.
  const std::size_t cella_tobblet = 1 + elotag_.size() + utotag_.size();
  const std::size_t sor_tobblet = eleje_.size() + vege_.size() + folytat_.size() + 24;
  std::size_t hossz = ki.size();
  while (sor_ < sorok && hossz - eleje < meret) {
    std::size_t kell = sor_tobblet;
    for (const Cella* o : oszlopok) kell += cella_tobblet + 4 * o[sor_].Hossz();
    if (ki.size() < hossz + kell) ki.resize(std::max(hossz + kell, std::min(2 * ki.size(), eleje + meret + (meret >> 2))));
    char* p = ki.data() + hossz;
    if (darab_ != 0 && sor_ != 0 && sor_ % darab_ == 0) {
      std::memcpy(p, folytat_.data(), folytat_.size());
      p += folytat_.size();
    }
    std::memcpy(p, eleje_.data(), eleje_.size());
    p += eleje_.size();
    if (pozicio_) p = SzamIr(p, sor_);
    for (const Cella* o : oszlopok) {
      if (pozicio_ || o != oszlopok.front()) *p++ = elvalaszto_;
      std::memcpy(p, elotag_.data(), elotag_.size());
      p += elotag_.size();
      const std::string_view szoveg = o[sor_].Szoveg();
      if (kodolas_ == CellaKodolas::kHex) {
        for (unsigned char b : szoveg) p = HexIr(p, b);
      } else {
        p = VisszaperIr(p, szoveg);
      }
      std::memcpy(p, utotag_.data(), utotag_.size());
      p += utotag_.size();
    }
    std::memcpy(p, vege_.data(), vege_.size());
    p += vege_.size();
    hossz = static_cast<std::size_t>(p - ki.data());
    ++sor_;
  }
  ki.resize(hossz);
  return sor_ < sorok;
}

Kimenet::Kimenet(const Nyelvjaras& ny, const SqlSzkript& szkript)
    : elvalaszto_(ny.Elvalaszto()), kodolas_(ny.Kodolas()), tablak_(szkript.tablak.size()) {
  for (std::size_t i = 0; i < szkript.tablak.size(); ++i) {
    const VegsoTabla& v = szkript.tablak[i];
    KimenoTabla& t = tablak_[i];
    t.fejlec = v.nev + "(";
    for (std::size_t k = 0; k < v.fejlec.size(); ++k) t.fejlec += (k > 0 ? "," : "") + v.fejlec[k];
    t.fejlec += ")\n";
    t.szelesseg = v.fejlec.size();
    meret_ += t.fejlec.size() + 1;
  }
}

// A table's text grows in blocks of 64 KiB, each twice the last up to
// 16 MiB: a small table takes little, and a large one lies in blocks the
// system can back with large pages.
std::string& Kimenet::Darab(KimenoTabla& t) {
  if (t.darabok.empty() || t.darabok.back().size() >= t.darabok.back().capacity() - 4096) {
    const std::size_t elozo = t.darabok.empty() ? 0 : t.darabok.back().capacity();
    t.darabok.emplace_back();
    t.darabok.back().reserve(std::clamp<std::size_t>(2 * elozo, std::size_t{1} << 16, std::size_t{1} << 24));
  }
  return t.darabok.back();
}

bool Kimenet::Sor(std::string_view sor, std::string& hiba, int ismert) {
  std::size_t index;
  std::size_t kov;  // where the next cell starts; npos: no more cells
  if (ismert >= 0 && tablak_[ismert].szelesseg > 0) {
    index = static_cast<std::size_t>(ismert);
    kov = 0;
  } else {
    const std::size_t hol = sor.find(elvalaszto_);
    const std::string_view szam = sor.substr(0, hol);
    index = 0;
    for (char c : szam) index = c >= '0' && c <= '9' && index < tablak_.size() ? index * 10 + (c - '0') : tablak_.size();
    if (szam.empty() || index >= tablak_.size() || (ismert >= 0 && index != static_cast<std::size_t>(ismert))) {
      hiba = "unexpected line from the engine: " + MegjegyzesSzoveg(sor.substr(0, 80));
      return false;
    }
    kov = hol == std::string_view::npos ? hol : hol + 1;
  }
  KimenoTabla& t = tablak_[index];
  std::string& ki = Darab(t);
  const std::size_t eleje_ki = ki.size();
  if (t.szelesseg == 0) ki += '\n';
  for (std::size_t k = 0; k < t.szelesseg; ++k) {
    if (kov == std::string_view::npos) {
      ki.resize(eleje_ki);
      hiba = "too few cells in a line of table " + std::to_string(index) + " from the engine";
      return false;
    }
    const std::size_t hol = sor.find(elvalaszto_, kov);
    const std::string_view cella = sor.substr(kov, hol == std::string_view::npos ? std::string_view::npos : hol - kov);
    kov = hol == std::string_view::npos ? hol : hol + 1;
    const bool jo = kodolas_ == CellaKodolas::kHex ? HexDekodol(cella, ki) : VisszaperDekodol(cella, ki);
    if (!jo) {
      ki.resize(eleje_ki);
      hiba = std::string(kodolas_ == CellaKodolas::kHex ? "a cell that is not hex" : "a cell with a broken escape") +
             " in table " + std::to_string(index) + " from the engine";
      return false;
    }
    ki += k + 1 < t.szelesseg ? ',' : '\n';
  }
  if (kov != std::string_view::npos) {
    ki.resize(eleje_ki);
    hiba = "too many cells in a line of table " + std::to_string(index) + " from the engine";
    return false;
  }
  meret_ += ki.size() - eleje_ki;
  return true;
}

bool Kimenet::Sorok(std::string_view blokk, std::string& maradek, bool vege, std::string& hiba, int ismert) {
  while (!blokk.empty()) {
    const std::size_t sorveg = blokk.find('\n');
    if (sorveg == std::string_view::npos) break;
    if (!maradek.empty()) {
      maradek.append(blokk.substr(0, sorveg));
      if (!Sor(maradek, hiba, ismert)) return false;
      maradek.clear();
    } else if (!Sor(blokk.substr(0, sorveg), hiba, ismert)) {
      return false;
    }
    blokk.remove_prefix(sorveg + 1);
  }
  maradek.append(blokk);
  if (vege && !maradek.empty()) {
    const std::string sor = std::move(maradek);
    maradek.clear();
    return Sor(sor, hiba, ismert);
  }
  return true;
}

TablaSzoveg Kimenet::Szoveg() const {
  TablaSzoveg sz;
  sz.meret = meret_;
  sz.ad = [this](const std::function<void(std::string_view)>& ki) {
    for (const KimenoTabla& t : tablak_) {
      ki(t.fejlec);
      for (const std::string& d : t.darabok) ki(d);
      ki("\n");
    }
  };
  return sz;
}
