// kbcheck --why. This file's external interface is SorMagyaraz (miert.h).
#include "ellenorzes/miert.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "kb_file/kb_file.h"
#include "szabaly/kiertekeles.h"
#include "szabaly/szabaly_terv.h"
#include "tabla/store.h"
#include "text_split/text_split.h"

namespace {

using Sor = std::vector<std::string>;

// A row in a result file's form: TABLE(CELL,...).
// A row without cells is the name alone: NAME() is a row of one empty cell.
std::string SorSzoveg(const std::string& nev, const Sor& cellak) {
  if (cellak.empty()) return nev;
  std::string ki = nev + "(";
  for (std::size_t c = 0; c < cellak.size(); ++c) ki += (c > 0 ? "," : "") + cellak[c];
  return ki + ")";
}

// The cells of data row `r` (0-based) of `t`.
Sor TablaSor(const Tabla& t, std::size_t r) {
  Sor sor;
  for (int c = 0; c < t.oszlop_szam; ++c) sor.emplace_back((*t.cella[c].adat)[r].Szoveg());
  return sor;
}

std::string Idez(const std::string& szoveg) { return "\"" + szoveg + "\""; }

// One merge into a stored table: the rule and the width it leaves.
struct Egyesites {
  int szabaly;
  int szelesseg;
};

class Magyarazo {
 public:
  Magyarazo(const std::string& kb, const MiertKorlat& korlat, const Forras& forras, std::vector<SzabalyTerv> tervek)
      : kb_(kb), korlat_(korlat), forras_(forras), tervek_(std::move(tervek)), fajl_tablak_(tabla_szam) {
    for (const SzabalyTerv& terv : tervek_) {
      if (terv.uj_index >= 0) {
        egyesitesek_.resize(terv.uj_index + 1);
        nevek_.resize(terv.uj_index + 1);
        nevek_[terv.uj_index] = terv.cel_nev;
        egyesitesek_[terv.uj_index].push_back({terv.szabaly, static_cast<int>(terv.vetites.size())});
      }
      for (int n : terv.cel_indexek) {
        if (static_cast<std::size_t>(n) >= egyesitesek_.size()) egyesitesek_.resize(n + 1);
        egyesitesek_[n].push_back({terv.szabaly, static_cast<int>(terv.vetites.size())});
      }
    }
    egyesitesek_.resize(std::max<std::size_t>(egyesitesek_.size(), fajl_tablak_));
    nevek_.resize(std::max<std::size_t>(nevek_.size(), fajl_tablak_));
    for (int n = 0; n < fajl_tablak_; ++n) nevek_[n] = tabla[n].nev;
  }

  // The stored tables, in store order, that a table named `nev` can be at
  // the end of the run.
  std::vector<int> NevuTablak(const std::string& nev) const {
    std::vector<int> indexek;
    for (int n = 0; n < static_cast<int>(nevek_.size()); ++n)
      if (nevek_[n] == nev) indexek.push_back(n);
    return indexek;
  }

  // Evaluates the rules that can reach the tables `celok`, keeping what
  // each read.
  void Kiertekel(const std::vector<int>& celok) {
    std::vector<char> kell(nevek_.size(), 0);
    for (int n : celok) kell[n] = 1;
    felvetel_.futtat.assign(tervek_.size(), 0);
    for (int i = static_cast<int>(tervek_.size()) - 1; i >= 0; --i) {
      const SzabalyTerv& terv = tervek_[i];
      bool celba = terv.uj_index >= 0 && kell[terv.uj_index];
      for (int n : terv.cel_indexek) celba = celba || kell[n];
      if (!celba) continue;
      felvetel_.futtat[i] = 1;
      for (const KotottAtom& k : terv.kotott)
        if (k.tabla_index >= 0) kell[k.tabla_index] = 1;
    }
    Tabla munka_tabla, seged_tabla;
    SzabalyokKiertekel(munka_tabla, seged_tabla, nullptr, &felvetel_);
  }

  // Whether stored table `n` holds the row at the end of the run.
  static bool Tartalmaz(int n, const Sor& sor) {
    const Tabla& t = tabla[n];
    if (static_cast<int>(sor.size()) != t.oszlop_szam) return false;
    for (std::size_t r = 0; r < t.AdatSorok(); ++r) {
      bool egyezik = true;
      for (int c = 0; c < t.oszlop_szam && egyezik; ++c) egyezik = (*t.cella[c].adat)[r].Szoveg() == sor[c];
      if (egyezik) return true;
    }
    return false;
  }

  // One derivation of a row: a line of the file that stores it, or a rule
  // with the row each of its relation atoms read.
  struct Levezetes {
    int sor = 0;                 // the line: of the stored row, or of the rule
    int szabaly = -1;            // the rule, or -1 for a stored row
    std::vector<Sor> forrasok;   // per relation atom of the rule, the row it read
  };

  // Every derivation of `sor`, a row of stored table `n` as it stands
  // before rule `ido` runs (after the last rule: the number of rules): the
  // stored rows first, then the rules in file order.
  std::vector<Levezetes> Levezetesek(int n, int ido, const Sor& sor) const {
    std::vector<Levezetes> levezetesek;
    if (n < fajl_tablak_) {
      const std::size_t m = Megmarado(n, -1, ido, sor);
      const Tabla& t = felvetel_.eredeti[n];
      if (m != kNem)
        for (std::size_t r = 0; r < t.AdatSorok(); ++r)
          if (ElejeEgyezik(t, r, sor, m))
            levezetesek.push_back({forras_.tablak[n].fejsor + 1 + static_cast<int>(r), -1, {}});
    }
    for (const Egyesites& e : egyesitesek_[n]) {
      if (e.szabaly >= ido) break;
      std::vector<std::pair<std::string, std::string>> kotes;
      if (!Kotes(n, e.szabaly, ido, sor, kotes)) continue;
      const SzabalyTerv& terv = tervek_[e.szabaly];
      const std::size_t eleje = levezetesek.size();
      for (const Szarmaztatas& d : SzabalySzarmaztat(terv, felvetel_.olvasott[e.szabaly], kotes)) {
        Levezetes l{e.szabaly + 1, e.szabaly, {}};
        for (std::size_t i = 0; i < terv.kotott.size(); ++i)
          l.forrasok.push_back(TablaSor(felvetel_.olvasott[e.szabaly][i], d.sorok[i]));
        // Derivations from equal rows (a table holding a row twice)
        // explain the same: each is kept once.
        const auto azonos = [&](const Levezetes& x) { return x.forrasok == l.forrasok; };
        if (std::none_of(levezetesek.begin() + eleje, levezetesek.end(), azonos)) levezetesek.push_back(std::move(l));
      }
    }
    return levezetesek;
  }

  // The explanation of `sor` (see Levezetesek), at `behuz` blanks,
  // `melyseg` levels below the row asked.
  void Magyaraz(int n, int ido, const Sor& sor, int behuz, int melyseg, std::string& ki) const {
    const std::string elotag(behuz, ' ');
    const std::vector<Levezetes> levezetesek = Levezetesek(n, ido, sor);
    const std::size_t mutat = std::min<std::size_t>(levezetesek.size(), korlat_.szarmaztatas);
    for (std::size_t d = 0; d < mutat; ++d) {
      const Levezetes& l = levezetesek[d];
      if (l.szabaly < 0) {
        ki += elotag + kb_ + ":" + std::to_string(l.sor) + ": stored in " + nevek_[n] + "\n";
        continue;
      }
      ki += elotag + kb_ + ":" + std::to_string(l.sor) + ": rule " + forras_.szabaly_sorok[l.szabaly] + "\n";
      const SzabalyTerv& terv = tervek_[l.szabaly];
      for (std::size_t i = 0; i < terv.kotott.size(); ++i) {
        const KotottAtom& k = terv.kotott[i];
        ki += elotag + "  " + SorSzoveg(k.tabla_nev, l.forrasok[i]) + "\n";
        if (melyseg < korlat_.melyseg) {
          Magyaraz(k.tabla_index, l.szabaly, l.forrasok[i], behuz + 4, melyseg + 1, ki);
        } else {
          const std::size_t db = Levezetesek(k.tabla_index, l.szabaly, l.forrasok[i]).size();
          ki += elotag + "    ... " + Darab(static_cast<int>(db), "derivation") +
                " below this depth left out (--depth=N shows more)\n";
        }
      }
    }
    if (levezetesek.size() > mutat) {
      const int tobb = static_cast<int>(levezetesek.size() - mutat);
      ki += elotag + "... " + std::to_string(tobb) + " more derivation" + (tobb == 1 ? "" : "s") +
            " left out (--derivations=N shows more)\n";
    }
    if (levezetesek.empty()) ki += elotag + "(no derivation found)\n";
  }

  // Why no table named `nev` holds `sor`: one line per table and rule.
  void Indokol(const std::string& nev, const Sor& sor, std::string& ki) {
    bool szabaly_van = false;
    for (const SzabalyTerv& terv : tervek_) szabaly_van = szabaly_van || terv.cel_nev == nev;
    if (!szabaly_van) {
      ki += "  " + kb_ + ": no rule derives " + nev + " and the knowledge base does not store this row\n";
      return;
    }
    const int szabalyok = static_cast<int>(tervek_.size());
    for (int n : NevuTablak(nev)) {
      const int szelesseg = tabla[n].oszlop_szam;
      if (static_cast<int>(sor.size()) != szelesseg) {
        ki += "  " + Hely(n) + ": table " + nev + " has " + Darab(szelesseg, "column") + " at the end of the run, the row has " +
              Darab(static_cast<int>(sor.size()), "cell") + "\n";
        continue;
      }
      if (n < fajl_tablak_) ki += "  " + Hely(n) + ": not stored in " + nev + "\n";
      for (const Egyesites& e : egyesitesek_[n]) {
        const SzabalyTerv& terv = tervek_[e.szabaly];
        ki += "  " + kb_ + ":" + std::to_string(e.szabaly + 1) + ": rule " + forras_.szabaly_sorok[e.szabaly] + ": " +
              SzabalyIndok(n, e, szabalyok, sor, terv) + "\n";
      }
    }
  }

 private:
  static constexpr std::size_t kNem = static_cast<std::size_t>(-1);

  static std::string Darab(int db, const char* mi) {
    return std::to_string(db) + " " + mi + (db == 1 ? "" : "s");
  }

  // Where stored table `n` begins: its header line, or the rule that makes it.
  std::string Hely(int n) const {
    if (n < fajl_tablak_) return kb_ + ":" + std::to_string(forras_.tablak[n].fejsor);
    return kb_ + ":" + std::to_string(egyesitesek_[n].front().szabaly + 1);
  }

  static bool ElejeEgyezik(const Tabla& t, std::size_t r, const Sor& sor, std::size_t m) {
    for (std::size_t c = 0; c < m; ++c)
      if ((*t.cella[c].adat)[r].Szoveg() != sor[c]) return false;
    return true;
  }

  // A row that rule `szabaly` (-1: the file) put into stored table `n`
  // reaches the table as it stands before rule `ido` through the merges in
  // between, each cutting it to its width or padding it with empty cells:
  // only its first m cells stay, m the least of those widths, and the rest
  // are empty. Returns m, or kNem when `sor` has a cell beyond it.
  std::size_t Megmarado(int n, int szabaly, int ido, const Sor& sor) const {
    std::size_t m = szabaly < 0 ? static_cast<std::size_t>(felvetel_.eredeti[n].oszlop_szam) : sor.size();
    for (const Egyesites& e : egyesitesek_[n]) {
      if (e.szabaly >= ido) break;
      if (e.szabaly >= szabaly) m = std::min(m, static_cast<std::size_t>(e.szelesseg));
    }
    m = std::min(m, sor.size());
    for (std::size_t c = m; c < sor.size(); ++c)
      if (!sor[c].empty()) return kNem;
    return m;
  }

  // The cells of `sor` bound to the names of rule `szabaly`'s projection,
  // as far as they reach the table before rule `ido`. False when they
  // cannot: a cell beyond them that is not empty, or a name the head
  // repeats over two different cells.
  bool Kotes(int n, int szabaly, int ido, const Sor& sor, std::vector<std::pair<std::string, std::string>>& kotes,
             std::string* miert = nullptr) const {
    const SzabalyTerv& terv = tervek_[szabaly];
    const std::size_t m = Megmarado(n, szabaly, ido, sor);
    if (m == kNem) {
      if (miert != nullptr) {
        const int szelesseg = static_cast<int>(terv.vetites.size());
        std::size_t c = 0;
        while (c < sor.size() && (c < static_cast<std::size_t>(szelesseg) || sor[c].empty())) ++c;
        *miert = c < sor.size() ? "the head gives " + Darab(szelesseg, "column") + ", so the cells after them come out empty"
                                : "a later rule's merge cuts the rows of " + nevek_[n] +
                                      ", and the cells it cuts come back empty";
      }
      return false;
    }
    kotes.clear();
    for (std::size_t c = 0; c < m; ++c) {
      const std::string& nev = terv.vetites[c];
      const auto volt = std::find_if(kotes.begin(), kotes.end(), [&](const auto& k) { return k.first == nev; });
      if (volt == kotes.end()) {
        kotes.emplace_back(nev, sor[c]);
      } else if (volt->second != sor[c]) {
        if (miert != nullptr)
          *miert = "the head takes " + nev + " twice, and the row holds " + Idez(volt->second) + " and " +
                   Idez(sor[c]) + " there";
        return false;
      }
    }
    return true;
  }

  // Why rule `e.szabaly` does not derive `sor` into stored table `n`.
  std::string SzabalyIndok(int n, const Egyesites& e, int ido, const Sor& sor, const SzabalyTerv& terv) const {
    std::vector<std::pair<std::string, std::string>> kotes;
    std::string miert;
    if (!Kotes(n, e.szabaly, ido, sor, kotes, &miert)) return miert;
    Elakadas hol;
    if (!SzabalySzarmaztat(terv, felvetel_.olvasott[e.szabaly], kotes, &hol).empty())
      return "derives it, but a later merge changes it";  // not reached: merges keep what they take
    const Szabaly& sz = szabalyok[e.szabaly];
    auto atom = [&](int a) { return sz.torzs[a].szoveg; };
    // The given cells that columns of these names are bound to.
    auto kotve = [&](const std::vector<std::string>& nevek) {
      std::string ki;
      for (const auto& [nev, ertek] : kotes)
        if (std::find(nevek.begin(), nevek.end(), nev) != nevek.end()) ki += (ki.empty() ? "for " : ", ") + nev + "=" + ertek;
      return ki.empty() ? ki : ki + ": ";
    };
    auto kotott = [&](int a) {
      return *std::find_if(terv.kotott.begin(), terv.kotott.end(), [a](const KotottAtom& k) { return k.atom == a; });
    };
    switch (hol.hol) {
      case Elakadas::kKotes: {
        const KotottAtom& k = kotott(hol.atom);
        if (k.tabla_index < 0) return atom(hol.atom) + " finds no row: there is no table " + k.tabla_nev + " when it runs";
        return kotve(k.nevek) + atom(hol.atom) + " finds no row";
      }
      case Elakadas::kSzuro:
        return kotve(kotott(hol.kotott_atom).nevek) + "the filter " + atom(hol.atom) + " leaves no row of " +
               atom(hol.kotott_atom);
      case Elakadas::kKapcsolas:
        return kotve(terv.oszlopok) + atom(hol.atom) + " finds no row that joins the rows of the atoms joined before it";
      case Elakadas::kEgyenloseg:
        return kotve(terv.oszlopok) + "the \"=\" atom " + atom(hol.atom) + " keeps no row";
      case Elakadas::kFejErtek: {
        const auto k = std::find_if(kotes.begin(), kotes.end(), [&](const auto& p) { return p.first == hol.nev; });
        return "no row holds " + k->second + " in its column " + hol.nev;
      }
      case Elakadas::kUtoSzuro:
        return kotve(terv.oszlopok) + "the filter " + atom(hol.atom) + " keeps no row";
      case Elakadas::kNincs:
        break;
    }
    return "derives no such row";
  }

  const std::string& kb_;
  const MiertKorlat& korlat_;
  const Forras& forras_;
  const std::vector<SzabalyTerv> tervek_;
  const int fajl_tablak_;                          // the stored tables read from the file
  std::vector<std::vector<Egyesites>> egyesitesek_;  // per stored table, the merges into it in order
  std::vector<std::string> nevek_;                 // per stored table at the end, its name
  Felvetel felvetel_;
};

}  // namespace

int SorMagyaraz(const std::string& kb, const std::string& sor_szoveg, const MiertKorlat& korlat, std::string& ki) {
  Forras forras;
  ForrasJegyez(&forras);
  const Allapot olvasas = TudasbazisBeolvas(kb);
  ForrasJegyez(nullptr);
  if (!olvasas.rendben) {
    ki = olvasas.uzenet;
    return 2;
  }
  // The row as the reader takes a header line: the name, then the cells.
  std::string maradek = sor_szoveg, nev, token;
  Szetvag(maradek, nev);
  Sor sor;
  while (!maradek.empty()) {
    Szetvag(maradek, token);
    sor.push_back(token);
  }

  Magyarazo magyarazo(kb, korlat, forras, SzabalyokTervez());
  const std::vector<int> tablak = magyarazo.NevuTablak(nev);
  magyarazo.Kiertekel(tablak);
  std::vector<int> tartalmazo;
  for (int n : tablak)
    if (Magyarazo::Tartalmaz(n, sor)) tartalmazo.push_back(n);

  ki = SorSzoveg(nev, sor);
  if (tartalmazo.empty()) {
    ki += " is not in the result\n";
    magyarazo.Indokol(nev, sor, ki);
    return 1;
  }
  ki += "\n";
  for (int n : tartalmazo) magyarazo.Magyaraz(n, szabaly_szam, sor, 2, 1, ki);
  return 0;
}
