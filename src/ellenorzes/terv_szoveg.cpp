// The readable form of rule plans, for kbcheck --plan. This file's external
// interface is TervSzoveg (terv_szoveg.h).
#include "ellenorzes/terv_szoveg.h"

#include <string>
#include <vector>

#include "tabla/store.h"

namespace {

// Turns the plans of a run into text, one block per rule. TervSzoveg first notes which rule makes
// each new table, then walks the plans in order and has four printers append to one string: bound
// atoms and their join, "=" atoms, filters and ignored atoms, and last the projection with its
// merge. The plans hold mostly indexes, so each printer looks the atom texts up in the global
// szabalyok, which must still hold the rules the plans were made from.
std::string Idez(const std::string& szoveg) { return "\"" + szoveg + "\""; }

std::string Felsorol(const std::vector<std::string>& nevek) {
  std::string ki;
  for (std::size_t k = 0; k < nevek.size(); ++k) ki += (k > 0 ? "," : "") + nevek[k];
  return ki;
}

std::string SzabalySzoveg(const Szabaly& sz) {
  std::string ki = sz.fej + "<-";
  for (std::size_t a = 0; a < sz.torzs.size(); ++a) ki += (a > 0 ? "," : "") + sz.torzs[a].szoveg;
  return ki;
}

std::string Oszlopszam(int db) { return std::to_string(db) + (db == 1 ? " column" : " columns"); }

// A stored table by where it comes from: read from the file, or made by an
// earlier rule.
std::string TablaLeiras(int index, const std::string& nev, const std::vector<int>& keszito) {
  // Indexes below tabla_szam are the file's tables; from there on keszito must have an entry for
  // the index.
  if (index < tabla_szam) return "table " + Idez(nev) + " of the file";
  return "table " + Idez(nev) + " of the rule at line " + std::to_string(keszito[index] + 1);
}

void KotottKiir(const SzabalyTerv& terv, const std::vector<int>& keszito, std::string& ki) {
  const Szabaly& sz = szabalyok[terv.szabaly];
  for (const KotottAtom& k : terv.kotott) {
    ki += "  bind    " + sz.torzs[k.atom].szoveg + ": ";
    // A negative index means there is no table to describe, so the width is left out here and in
    // the checks below.
    if (k.tabla_index < 0) {
      ki += "no table " + Idez(k.tabla_nev) + " when it runs, so no rows";
    } else {
      ki += TablaLeiras(k.tabla_index, k.tabla_nev, keszito) + " (" + Oszlopszam(k.tabla_szelesseg) + ")";
    }
    ki += k.nevek.empty() ? ", and no columns" : ", as " + Felsorol(k.nevek);
    // More names than the table has columns: 4 names on a table of 2 columns print "columns 3 on
    // are empty".
    if (static_cast<int>(k.nevek.size()) > k.tabla_szelesseg && k.tabla_index >= 0)
      ki += " (columns " + std::to_string(k.tabla_szelesseg + 1) + " on are empty)";
    // c counts from 0 and the text from 1; the name at position c is itself the constant the
    // column must equal.
    for (int c : k.konstansok) ki += "; keeps column " + std::to_string(c + 1) + " = " + k.nevek[c];
    std::vector<std::string> szurok;
    // Two hops: k.szurok indexes the plan's filters, and each filter's atom indexes the rule's
    // body.
    for (int s : k.szurok) szurok.push_back(sz.torzs[terv.szurok[s].atom].szoveg);
    if (!szurok.empty()) ki += "; filtered by " + Felsorol(szurok);
    if (k.biztos_ures && k.tabla_index >= 0) ki += "; no row can match";
    ki += "\n";
  }
  if (terv.kotott.empty()) ki += "  bind    no relation atom: one row without columns\n";
  // A single bound atom gets a join line only when there are names to join on, so the product text
  // below always concerns two atoms or more.
  if (terv.kotott.size() > 1 || !terv.kapcsolo_nevek.empty()) {
    ki += "  join    ";
    if (terv.kapcsolo_nevek.empty()) {
      ki += "no shared name: the product";
    } else {
      std::vector<std::string> kulcsok;
      // An empty name is shown as "" so that it does not vanish between the commas.
      for (const std::string& nev : terv.kapcsolo_nevek) kulcsok.push_back(nev.empty() ? "\"\"" : nev);
      ki += "on " + Felsorol(kulcsok);
    }
    ki += ", order chosen from the counts when it runs\n";
  }
}

void EgyenlosegKiir(const SzabalyTerv& terv, std::string& ki) {
  const Szabaly& sz = szabalyok[terv.szabaly];
  for (const EgyenlosegLepes& e : terv.egyenlosegek) {
    ki += "  =       " + sz.torzs[e.atom].szoveg + ": ";
    const std::string forras = e.konstans ? "the constant " + e.jobb : "the values of " + e.jobb;
    if (e.valaszt) {
      ki += "keeps the rows where " + e.bal + " equals " + forras + " (as text)\n";
    } else {
      ki += "new column " + (e.bal.empty() ? std::string("\"\"") : e.bal) + " holding " + forras + "\n";
    }
  }
}

void SzuroKiir(const SzabalyTerv& terv, std::string& ki) {
  const Szabaly& sz = szabalyok[terv.szabaly];
  // Quotes what follows the first "=", so X=Y gives "Y". Without a "=", npos + 1 wraps to 0 and
  // the whole atom is quoted.
  for (int a : terv.nem_alkalmazott)
    ki += "  =       " + sz.torzs[a].szoveg + ": never applied, " + Idez(sz.torzs[a].szoveg.substr(
              sz.torzs[a].szoveg.find('=') + 1)) + " names no column; it filters below\n";
  for (const Szuro& s : terv.szurok) {
    ki += "  filter  " + sz.torzs[s.atom].szoveg + ": ";
    if (s.hatastalan) {
      ki += "no effect, no column is named " + Idez(s.bal) + "\n";
      continue;
    }
    // A numeric filter prints the stored number, not the text of its right side.
    ki += s.bal + " " + s.muvelet + " " + (s.numerikus ? std::to_string(s.szam) + " as numbers" : Idez(s.jobb) + " as text");
    if (s.kotesnel) ki += ", on the bound tables";
    // Both flags can be set; the two pieces then read as one phrase, "on the bound tables and on
    // the columns of "=" atoms".
    if (s.kotesnel && s.utana) ki += " and";
    if (s.utana) ki += s.kotesnel ? " on the columns of \"=\" atoms" : ", after the \"=\" atoms";
    ki += "\n";
  }
  for (int a : terv.hatastalan)
    ki += "  ignore  " + (sz.torzs[a].szoveg.empty() ? std::string("(empty atom)") : sz.torzs[a].szoveg) +
          ": no operator and not a relation atom, no effect\n";
}

void EgyesitesKiir(const SzabalyTerv& terv, const std::vector<int>& keszito, std::string& ki) {
  const int szelesseg = static_cast<int>(terv.vetites.size());
  ki += "  project " + (terv.vetites.empty() ? std::string("no column") : Felsorol(terv.vetites));
  std::vector<std::string> kimarad;
  // Starts at 1 to pass over the head's first token; the target table's name gets its own check
  // below.
  for (std::size_t t = 1; t < terv.fej_tokenek.size(); ++t)
    if (!terv.fej_tokenek[t].empty() && !terv.Oszlop_e(terv.fej_tokenek[t])) kimarad.push_back(terv.fej_tokenek[t]);
  if (!kimarad.empty()) ki += "; no column for " + Felsorol(kimarad);
  if (terv.Oszlop_e(terv.cel_nev)) ki += "; the table name " + terv.cel_nev + " names a column";
  ki += "\n";
  if (terv.uj_index >= 0) {
    ki += "  merge   new table " + Idez(terv.cel_nev) + " (" + Oszlopszam(szelesseg) + ")\n";
    return;
  }
  // One line per target index; elozo_szelessegek runs parallel to cel_indexek.
  for (std::size_t i = 0; i < terv.cel_indexek.size(); ++i) {
    ki += "  merge   rows go first into " + TablaLeiras(terv.cel_indexek[i], terv.cel_nev, keszito) +
          ", which takes the header (" + Felsorol(terv.vetites) + ")";
    if (terv.elozo_szelessegek[i] != szelesseg)
      ki += " and " + Oszlopszam(szelesseg) + " instead of " + std::to_string(terv.elozo_szelessegek[i]);
    ki += "\n";
  }
}

}  // namespace

std::string TervSzoveg(const std::vector<SzabalyTerv>& tervek) {
  // The rule that made each table a rule made.
  std::vector<int> keszito(tabla_szam, -1);
  for (const SzabalyTerv& terv : tervek)
    if (terv.uj_index >= 0) {
      // resize also shrinks, so new indexes must come in ascending order or earlier entries are
      // lost. With 3 file tables, a first new table at index 3 makes the list 4 long.
      keszito.resize(terv.uj_index + 1, -1);
      keszito[terv.uj_index] = terv.szabaly;
    }
  std::string ki;
  for (const SzabalyTerv& terv : tervek) {
    if (!ki.empty()) ki += "\n";
    ki += "line " + std::to_string(terv.szabaly + 1) + ": " + SzabalySzoveg(szabalyok[terv.szabaly]) + "\n";
    KotottKiir(terv, keszito, ki);
    EgyenlosegKiir(terv, ki);
    SzuroKiir(terv, ki);
    EgyesitesKiir(terv, keszito, ki);
  }
  return ki;
}
