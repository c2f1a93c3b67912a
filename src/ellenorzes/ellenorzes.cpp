// The checks of kbcheck and its profile table. Everything here reads the
// texts with the reader's own splitting functions (text_split.h), so a
// finding describes what evaluation will really see.
#include "ellenorzes/ellenorzes.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "tabla/store.h"
#include "text_split/text_split.h"

namespace {

// The length of the well-formed UTF-8 sequence of two to four bytes that
// `sz` starts with (RFC 3629: no overlong forms, no surrogates, nothing
// above U+10FFFF), or 0 when it starts with none.
std::size_t Utf8Hossz(std::string_view sz) {
  // Reading past the end gives 0, which is below every allowed range, so a sequence cut off by the
  // end of the text fails the checks below without a length test of its own.
  const auto b = [&](std::size_t i) { return i < sz.size() ? static_cast<unsigned char>(sz[i]) : 0u; };
  const unsigned elso = b(0);
  std::size_t hossz;
  unsigned also = 0x80, felso = 0xBF;  // the range of the second byte
  if (elso >= 0xC2 && elso <= 0xDF) {
    hossz = 2;
  } else if (elso >= 0xE0 && elso <= 0xEF) {
    hossz = 3;
    if (elso == 0xE0) also = 0xA0;  // overlong below U+0800
    if (elso == 0xED) felso = 0x9F;  // the surrogates U+D800..U+DFFF
  } else if (elso >= 0xF0 && elso <= 0xF4) {
    hossz = 4;
    if (elso == 0xF0) also = 0x90;  // overlong below U+10000
    if (elso == 0xF4) felso = 0x8F;  // above U+10FFFF
  } else {
    // ASCII bytes end up here too, so 0 does not by itself mean a malformed byte; JsonIdez deals
    // with bytes below 0x80 before it calls this.
    return 0;
  }
  if (b(1) < also || b(1) > felso) return 0;
  for (std::size_t i = 2; i < hossz; ++i)
    if (b(i) < 0x80 || b(i) > 0xBF) return 0;
  return hossz;
}

// A piece of a line and where it starts (0-based byte offset in the line).
struct Darab {
  std::string szoveg;
  int hely = 0;
};

// The tokens that popping `szoveg` with Szetvag gives, from `hely` on: the
// name first, then the terms up to (not including) the first empty one, as
// evaluation reads a relation atom or a head.
std::vector<Darab> AtomDarabok(std::string szoveg, int hely) {
  std::vector<Darab> darabok;
  std::string token;
  do {
    Szetvag(szoveg, token);
    // An empty first token is kept, so the result has at least one piece and callers may read
    // darabok[0] unchecked.
    if (token.empty() && !darabok.empty()) break;
    darabok.push_back({token, hely});
    // The extra 1 is the delimiter's single byte: "p(X,Y)" read from offset 10 puts p at 10, X at
    // 12 and Y at 14.
    hely += static_cast<int>(token.size()) + 1;
  } while (!szoveg.empty() || !token.empty());
  return darabok;
}

// The tokens of a header line as the reader takes them: popped while the
// rest is not empty (a closing delimiter gives no empty last token).
std::vector<Darab> SorDarabok(std::string szoveg) {
  std::vector<Darab> darabok;
  std::string token;
  int hely = 0;
  // The body runs once even for an empty line, so darabok[0] exists and the column count, size() -
  // 1, cannot drop below 0.
  do {
    Szetvag(szoveg, token);
    darabok.push_back({token, hely});
    hely += static_cast<int>(token.size()) + 1;
  } while (!szoveg.empty());
  return darabok;
}

bool Ures_e(char c) { return c == ' ' || c == '\t'; }

// A name or term that begins or ends with a blank or a tab.
bool Szokozos_e(const std::string& szoveg) {
  return !szoveg.empty() && (Ures_e(szoveg.front()) || Ures_e(szoveg.back()));
}

// A term that opens a quote it does not close: 'a, or a lone apostrophe.
bool NyitottIdezet_e(const std::string& szoveg) {
  return !szoveg.empty() && szoveg.front() == '\'' && (szoveg.size() == 1 || szoveg.back() != '\'');
}

std::string Idez(const std::string& szoveg) { return "\"" + szoveg + "\""; }

std::string Darabszam(int db, const char* egy, const char* tobb) {
  return std::to_string(db) + " " + (db == 1 ? egy : tobb);
}

// A text of blanks alone gives "". Otherwise the cut runs from the first to the last other
// character: for "  ab " these are at 2 and 3, so 3 - 2 + 1 = 2 characters remain.
std::string Levag(const std::string& szoveg) {
  const std::size_t eleje = szoveg.find_first_not_of(" \t");
  if (eleje == std::string::npos) return "";
  return szoveg.substr(eleje, szoveg.find_last_not_of(" \t") - eleje + 1);
}

// Runs the checks over one loaded knowledge base. It pairs the source lines in `forras` with the
// global tables and rules by index, so both must come from the same load. Rules are checked in
// file order, because the width recorded for a head's table is carried from one rule to the next.
// The object keeps only a reference to `forras`, which must outlive it.
class Ellenor {
 public:
  explicit Ellenor(const Forras& forras) : forras_(forras) {}

  std::vector<Lelet> Futtat() {
    // All plans are made before any rule is checked, since RelacioVizsgal looks ahead in them for
    // a later rule that makes a missing table.
    tervek_ = SzabalyokTervez();
    for (int n = 0; n < static_cast<int>(forras_.tablak.size()) && n < tabla_szam; ++n) TablaVizsgal(n);
    for (int i = 0; i < szabaly_szam && i < static_cast<int>(forras_.szabaly_sorok.size()); ++i)
      SzabalyVizsgal(i);
    std::stable_sort(leletek_.begin(), leletek_.end(), [](const Lelet& a, const Lelet& b) {
      return std::tie(a.sor, a.oszlop) < std::tie(b.sor, b.oszlop);
    });
    // Moves the member out, so an Ellenor is good for one call of Futtat().
    return std::move(leletek_);
  }

 private:
  // `sor` is already 1-based, while `hely` is a 0-based offset and becomes a 1-based column here.
  // `nev` is the kind of the finding, which LeletekSzoveg groups by.
  void Jelez(int sor, int hely, std::string uzenet, const char* nev) {
    leletek_.push_back({sor, hely + 1, std::move(uzenet), nev});
  }

  // Reports a blank at the start or end of a name or term; true if so.
  bool SzokozJelez(int sor, const Darab& d, const char* mi) {
    // Callers use the result to hold back a second finding, such as an unbound term, that the same
    // blank may have caused.
    if (!Szokozos_e(d.szoveg)) return false;
    Jelez(sor, d.hely,
          std::string(mi) + " " + Idez(d.szoveg) + " begins or ends with a blank, which is part of it (" +
              Idez(d.szoveg) + " is not " + Idez(Levag(d.szoveg)) + ")",
          "blank-in-name");
    return true;
  }

  void IdezetJelez(int sor, const Darab& d) {
    if (NyitottIdezet_e(d.szoveg))
      Jelez(sor, d.hely, "quoted term " + Idez(d.szoveg) + " has no closing apostrophe", "unclosed-quote");
  }

  // ---- Tables ----

  void TablaVizsgal(int n) {
    const TablaForras& hely = forras_.tablak[n];
    const std::string& fejsor = hely.fejsor_szoveg;
    // Returning here also keeps fejsor.back() below from being called on an empty string.
    if (fejsor.empty()) {
      Jelez(hely.fejsor, 0,
            "a second empty line starts a table without name or columns, and the next line is its "
            "data (one empty line ends a table)",
            "header-parentheses");
      return;
    }
    const std::vector<Darab> darabok = SorDarabok(fejsor);
    const std::size_t nyito = fejsor.find('(');
    // The "(" must come right where the first token ends, the line must end in ")", and there may
    // be one of each. "p(a,b)" passes: its first token is "p", of size 1, and "(" is at offset 1.
    const bool jo_forma = nyito != std::string::npos && nyito == darabok[0].szoveg.size() &&
                          fejsor.back() == ')' && std::count(fejsor.begin(), fejsor.end(), '(') == 1 &&
                          std::count(fejsor.begin(), fejsor.end(), ')') == 1;
    if (!jo_forma)
      Jelez(hely.fejsor, 0,
            "header line " + Idez(fejsor) + " is not of the form name(column,...): its tokens are "
            "read as the name and the columns all the same",
            "header-parentheses");
    // A malformed header does not stop the checks, because its tokens still serve as the name and
    // the columns.
    SzokozJelez(hely.fejsor, darabok[0], "table name");
    for (std::size_t k = 1; k < darabok.size(); ++k) SzokozJelez(hely.fejsor, darabok[k], "column name");

    const std::string& nev = tabla[n].nev;
    const auto [elso, uj] = tabla_sorok_.emplace(nev, hely.fejsor);
    if (!uj)
      Jelez(hely.fejsor, 0,
            "table " + Idez(nev) + " is already defined at line " + std::to_string(elso->second) +
                ": rules read only the first block of a name",
            "duplicate-table");

    // The first token is the table's name and is not counted as a column.
    const int oszlopok = static_cast<int>(darabok.size()) - 1;
    for (std::size_t r = 0; r < hely.tokenek.size(); ++r) {
      const int db = hely.tokenek[r];
      if (db == oszlopok) continue;
      Jelez(hely.fejsor + 1 + static_cast<int>(r), 0,
            "data line has " + Darabszam(db, "cell", "cells") + ", the header of " +
                Idez(nev) + " has " + std::to_string(oszlopok) +
                " (a table takes its width from its last line; other lines are cut or padded)",
            "cell-count");
    }
  }

  // ---- Rules ----

  // How often `nev` appears in the rule outside atom `kiveve`: as a head
  // token, a relation atom's term or a side of another atom.
  static int Hasznalat(const Szabaly& sz, const SzabalyTerv& terv, const std::vector<Darab>& fej,
                       const std::string& nev, std::size_t kiveve) {
    int db = 0;
    // Starts at 1 because fej[0] is the name of the table, not a term.
    for (std::size_t k = 1; k < fej.size(); ++k) db += fej[k].szoveg == nev;
    for (const KotottAtom& k : terv.kotott)
      db += static_cast<int>(std::count(k.nevek.begin(), k.nevek.end(), nev));
    std::string bal, op, jobb;
    for (std::size_t a = 0; a < sz.torzs.size(); ++a) {
      // Relation atoms were already counted through the plan's names above; counting their text as
      // well would be wrong, as they have no sides to split.
      if (a == kiveve || RelacioAtom_e(sz.torzs[a].szoveg)) continue;
      OperatortKi(sz.torzs[a].szoveg, bal, op, jobb);
      // An atom with `nev` on both sides adds 2. The caller only asks whether the total is 0.
      db += (bal == nev) + (jobb == nev);
    }
    return db;
  }

  // Checks one rule from left to right: first the line's form, then the head, then each body atom
  // with its offset in the line, and last the width of the result. The two early returns leave out
  // lines whose form gives the later checks nothing useful to look at.
  void SzabalyVizsgal(int i) {
    const int sor = i + 1;
    const std::string& szoveg = forras_.szabaly_sorok[i];
    const Szabaly& sz = szabalyok[i];
    if (std::all_of(szoveg.begin(), szoveg.end(), Ures_e)) {
      Jelez(sor, 0,
            "a line of blanks is a rule (with a head of blanks) and makes a table; only an empty line "
            "ends the rules",
            "blank-rule");
      return;
    }
    if (szoveg.find("<-") == std::string::npos) {
      Jelez(sor, 0,
            "rule line has no \"<-\": the whole line is the head of a rule with no body, which makes a "
            "table of one row",
            "missing-arrow");
      return;
    }
    const SzabalyTerv& terv = tervek_[i];
    const std::vector<Darab> fej = AtomDarabok(sz.fej, 0);
    FejVizsgal(sor, terv, fej);
    // The 2 is the length of "<-". In "p(X)<-q(X),r(X)" the head takes 4 bytes, so q(X) starts at
    // 4 + 2 = 6, and r(X) at 6 + 4 + 1 = 11, past the comma.
    int hely = static_cast<int>(sz.fej.size()) + 2;
    for (std::size_t a = 0; a < sz.torzs.size(); ++a) {
      AtomVizsgal(sor, sz, terv, fej, a, hely);
      hely += static_cast<int>(sz.torzs[a].szoveg.size()) + 1;
    }
    // This must come after FejVizsgal, which sets fej_hibas_. A head term that picks no column
    // makes the result narrower, so a width finding would only repeat that fault. When the width
    // check is skipped, the width recorded for the table stays as it was.
    if (!SzokozJelez(sor, fej[0], "table name") && !fej_hibas_) SzelessegVizsgal(sor, terv);
  }

  void FejVizsgal(int sor, const SzabalyTerv& terv, const std::vector<Darab>& fej) {
    // The flag belongs to a single rule, so it is cleared before the head's terms are looked at.
    fej_hibas_ = false;
    for (std::size_t k = 1; k < fej.size(); ++k) {
      const Darab& d = fej[k];
      if (SzokozJelez(sor, d, "head term")) {
        fej_hibas_ = true;
        continue;
      }
      IdezetJelez(sor, d);
      // Constants are held to the same test as variables: a head term gets a column only if the
      // body has one of that name. Valtozo_e below merely chooses the wording.
      if (terv.Oszlop_e(d.szoveg)) continue;
      fej_hibas_ = true;
      Jelez(sor, d.hely,
            std::string(Valtozo_e(d.szoveg) ? "head term " : "constant ") + Idez(d.szoveg) +
                " names no column of the body: the result has no column for it",
            "unbound-head-term");
    }
  }

  // The result's width against the width of the tables it merges into:
  // those of the file for the first rule checked of a head, then the width
  // the rule checked before left.
  void SzelessegVizsgal(int sor, const SzabalyTerv& terv) {
    const int szelesseg = static_cast<int>(terv.vetites.size());
    const std::string& nev = terv.cel_nev;
    // The -1 is a placeholder, replaced by the end of this function. If the file has no table of
    // this name, the first rule sets the width without a finding.
    auto [it, uj] = szelessegek_.emplace(nev, -1);
    if (uj) {
      // The loop goes on after a match, so when the file has several blocks of this name, each one
      // of a different width gets its own finding with its own line.
      for (int n = 0; n < tabla_szam; ++n)
        if (tabla[n].nev == nev) {
          it->second = tabla[n].oszlop_szam;
          if (tabla[n].oszlop_szam != szelesseg)
            Jelez(sor, 0,
                  "the result has " + Darabszam(szelesseg, "column", "columns") + ", but table " + Idez(nev) +
                      " at line " + std::to_string(forras_.tablak[n].fejsor) + " has " +
                      std::to_string(tabla[n].oszlop_szam) + ": the merge cuts or pads its rows",
                  "head-width");
        }
    } else if (it->second != szelesseg) {
      Jelez(sor, 0,
            "the result has " + Darabszam(szelesseg, "column", "columns") + ", but table " + Idez(nev) +
                " has " + std::to_string(it->second) + " from the rule before: the merge cuts or pads its rows",
            "head-width");
    }
    // The new width is stored even after a mismatch, so each change is reported once. For a file
    // table of 2 columns and rules giving 3, 3 and 2, the first and third rules are reported and
    // the second is not.
    it->second = szelesseg;
  }

  // Sorts the atom into a kind and stops at the first that fits: empty, relation, no operator,
  // two-character operator, equality, and finally < or >. The order matters, as each step relies
  // on the ones before having returned.
  void AtomVizsgal(int sor, const Szabaly& sz, const SzabalyTerv& terv, const std::vector<Darab>& fej,
                   std::size_t a, int hely) {
    const std::string& atom = sz.torzs[a].szoveg;
    // A lone empty atom means that nothing follows the arrow, which changes the rule's result; an
    // empty atom among others is merely ignored. The two cases therefore get different messages.
    if (atom.empty() && sz.torzs.size() == 1) {
      Jelez(sor, hely, "the body is empty: the rule makes one row, with no columns", "not-an-atom");
      return;
    }
    if (atom.empty()) {
      Jelez(sor, hely, "empty atom (two commas in a row, or a comma first): evaluation ignores it",
            "not-an-atom");
      return;
    }
    if (RelacioAtom_e(atom)) {
      RelacioVizsgal(sor, terv, static_cast<int>(a), atom, hely);
      return;
    }
    std::string bal, op, jobb;
    OperatortKi(atom, bal, op, jobb);
    if (op.empty()) {
      Jelez(sor, hely,
            Idez(atom) + " is neither a relation atom (it does not end in \")\") nor a comparison: "
            "evaluation ignores it",
            "not-an-atom");
      return;
    }
    // The operator is one byte long, so the right side starts one past the end of the left.
    const int jobb_hely = hely + static_cast<int>(bal.size()) + 1;
    // substr(0, 1) of an empty right side is "", so `ketto` is then just the operator and matches
    // none of the pairs.
    const std::string ketto = op + jobb.substr(0, 1);
    // "X>=3" splits into "X", ">" and "=3", so the pair shows up across the operator. "X!=3"
    // splits into "X!", "=" and "3", so there the "!" has to be looked for at the end of the left
    // side.
    if (ketto == ">=" || ketto == "<=" || ketto == "==" || ketto == "<>" || (op == "=" && !bal.empty() && bal.back() == '!')) {
      const std::string jel = op == "=" && !bal.empty() && bal.back() == '!' ? "!=" : ketto;
      // Points at the first character of the pair. For "X>=3", jobb_hely is hely + 2 and the
      // finding is at offset hely + 1; for "X!=3" it is hely + 3, less 1 for "=" and 1 for "!",
      // again hely + 1.
      Jelez(sor, jobb_hely - 1 - (jel == "!=" ? 1 : 0),
            "there is no operator " + Idez(jel) + ": the operator is the first of =, < and >, so " + Idez(atom) +
                " splits into " + Idez(bal) + ", " + Idez(op) + " and the text " + Idez(jobb),
            "two-char-operator");
      return;
    }
    // Both sides are tested before any branch, so blanks on either are reported whatever the
    // operator is. The results then silence the findings below that concern the same side.
    const bool bal_szokozos = SzokozJelez(sor, {bal, hely}, "left side");
    const bool jobb_szokozos = SzokozJelez(sor, {jobb, jobb_hely}, "right side");
    IdezetJelez(sor, {jobb, jobb_hely});
    if (op == "=") {
      const std::vector<bool> alkalmazott = terv.Alkalmazott(static_cast<int>(sz.torzs.size()));
      // An equality that the plan does not apply has a right side that is an unbound variable. Its
      // effect depends on the left side: with a column there it compares with the literal text,
      // otherwise it filters nothing.
      if (!alkalmazott[a]) {
        if (!jobb_szokozos)
          Jelez(sor, jobb_hely,
                "right side " + Idez(jobb) + " of " + Idez(atom) +
                    " is a variable that nothing binds: the atom binds nothing and " +
                    (terv.Oszlop_e(bal) ? "compares " + Idez(bal) + " with the text " + Idez(jobb)
                                                 : "keeps every row"),
                "unbound-right-side");
      } else if (bal.empty()) {
        // Here the atom is applied. In p(X)<-q(X),Z=1 nothing but the atom itself mentions Z, so
        // Hasznalat gives 0 and it is reported; with the head p(X,Z) the count is 1 and it is not.
        Jelez(sor, hely, Idez(atom) + " has no left side: it makes a column without name", "unbound-left-side");
      } else if (!bal_szokozos && Hasznalat(sz, terv, fej, bal, a) == 0) {
        Jelez(sor, hely,
              Idez(bal) + " is bound by " + Idez(atom) + " alone and used nowhere else: the atom has no effect",
              "unbound-left-side");
      }
      return;
    }
    // From here on the operator is < or >, which binds nothing: the left side must already be a
    // column for the comparison to filter rows.
    if (!bal_szokozos && !terv.Oszlop_e(bal))
      Jelez(sor, hely,
            "left side " + Idez(bal) + " of " + Idez(atom) + " names no column: the comparison keeps every row",
            "unbound-left-side");
    // Reported even when the body binds that variable, since its value is not looked up for < and
    // >.
    if (!jobb_szokozos && Valtozo_e(jobb))
      Jelez(sor, jobb_hely,
            Idez(atom) + " compares with the text " + Idez(jobb) +
                ", not with a variable's value (the right side is always a literal)",
            "variable-right-side");
  }

  void RelacioVizsgal(int sor, const SzabalyTerv& terv, int a, const std::string& atom, int hely) {
    const auto nyito = std::count(atom.begin(), atom.end(), '(');
    const auto zaro = std::count(atom.begin(), atom.end(), ')');
    // There is no return after this finding, because the atom is still evaluated as one relation
    // atom and its name and terms deserve their own checks.
    if (nyito != 1 || zaro != 1) {
      Jelez(sor, hely,
            Idez(atom) + " has " + std::to_string(nyito) + " \"(\" and " + std::to_string(zaro) +
                " \")\": it is read as one relation atom of the terms between its delimiters",
            "unbalanced-parentheses");
    }
    // Passing `hely` makes the offsets of the pieces relative to the whole line, ready for Jelez.
    const std::vector<Darab> darabok = AtomDarabok(atom, hely);
    const Darab& nev = darabok[0];
    // The plan's entries carry the index of their body atom, and the match is dereferenced without
    // a test against end(): the plan must hold an entry for every relation atom. A negative
    // tabla_index means that no table of this name exists when the rule runs.
    const auto kotott = std::find_if(terv.kotott.begin(), terv.kotott.end(),
                                     [a](const KotottAtom& k) { return k.atom == a; });
    if (!SzokozJelez(sor, nev, "table name") && kotott->tabla_index < 0) {
      // The rule that makes the table first, if any, stands here or later.
      const auto keszito = std::find_if(tervek_.begin() + terv.szabaly, tervek_.end(),
                                        [&](const SzabalyTerv& t) { return t.cel_nev == nev.szoveg; });
      if (keszito != tervek_.end()) {
        const std::string ki = keszito->szabaly == terv.szabaly
                                   ? "only this rule makes it"
                                   : "only the rule at line " + std::to_string(keszito->szabaly + 1) + " makes it";
        Jelez(sor, nev.hely,
              "table " + Idez(nev.szoveg) + " does not exist yet: " + ki + ", and rules run once, in file order",
              "table-made-later");
      } else {
        Jelez(sor, nev.hely, "no table " + Idez(nev.szoveg) + " in the knowledge base, and no earlier rule makes one",
              "unknown-table");
      }
    }
    // Starts at 1, as the name in darabok[0] was checked above.
    for (std::size_t k = 1; k < darabok.size(); ++k) {
      SzokozJelez(sor, darabok[k], "term");
      IdezetJelez(sor, darabok[k]);
    }
  }

  const Forras& forras_;
  std::vector<Lelet> leletek_;
  std::map<std::string, int> tabla_sorok_;  // table name -> line of its first block
  std::vector<SzabalyTerv> tervek_;         // the plan of every rule
  std::map<std::string, int> szelessegek_;  // width of each head's table after the rule checked last
  bool fej_hibas_ = false;                  // the current head has a term that picks nothing
};

// snprintf never writes past the buffer; a number that needs more than 63 characters is cut short.
// Szam(1.5, 3) gives "1.500".
std::string Szam(double ertek, int tizedes) {
  char puffer[64];
  std::snprintf(puffer, sizeof puffer, "%.*f", tizedes, ertek);
  return puffer;
}

template <class T>
std::string Lista(const std::vector<T>& elemek, int hozza = 0) {
  std::string ki;
  for (std::size_t k = 0; k < elemek.size(); ++k) {
    if (k > 0) ki += ',';
    ki += std::to_string(elemek[k] + static_cast<T>(hozza));
  }
  return ki.empty() ? "-" : ki;
}

std::string Igazit(std::string szoveg, std::size_t szelesseg, bool jobbra) {
  // A text as wide as the column or wider comes back uncut; this also keeps the unsigned
  // subtraction below from wrapping. Widths are counted in bytes.
  if (szoveg.size() >= szelesseg) return szoveg;
  const std::string toltes(szelesseg - szoveg.size(), ' ');
  return jobbra ? toltes + szoveg : szoveg + toltes;
}

}  // namespace

std::vector<Lelet> TudasbazisEllenoriz(const Forras& forras) { return Ellenor(forras).Futtat(); }

// The texts go in as they are, without escaping; LeletJson is the form that escapes them.
std::string LeletSor(const std::string& kb, const Lelet& lelet) {
  return kb + ":" + std::to_string(lelet.sor) + ":" + std::to_string(lelet.oszlop) + ": warning: " + lelet.uzenet +
         " [" + lelet.nev + "]";
}

std::string LeletekSzoveg(const std::string& kb, const std::vector<Lelet>& leletek, bool mind) {
  std::string ki;
  // The kinds in the order they first appear, each with its count so far.
  std::vector<std::pair<std::string, int>> fajtak;
  // Maps a kind to its index in `fajtak`, not to a pointer, because the vector may move its
  // elements as it grows.
  std::map<std::string, std::size_t> fajta_hely;
  for (const Lelet& lelet : leletek) {
    const auto [it, uj] = fajta_hely.emplace(lelet.nev, fajtak.size());
    if (uj) fajtak.emplace_back(lelet.nev, 0);
    // The increment stands on the left of ||, so every finding is counted, shown or not. Findings
    // up to the limit are printed in their given order, and later ones of the same kind only add
    // to the count.
    if (++fajtak[it->second].second <= kLeletKorlat || mind) ki += LeletSor(kb, lelet) + "\n";
  }
  if (mind) return ki;
  for (const auto& [nev, db] : fajtak) {
    // A kind with exactly kLeletKorlat findings gives 0 and gets no note; one with kLeletKorlat +
    // 1 gets the singular wording.
    const int tobbi = db - kLeletKorlat;
    if (tobbi <= 0) continue;
    ki += kb + ": note: " + std::to_string(tobbi) + " more [" + nev + "] " +
          (tobbi == 1 ? "finding; --all shows it\n" : "findings; --all shows them\n");
  }
  return ki;
}

// Gives one object on one line, without a newline. The message quotes pieces of the knowledge
// base, which may hold any bytes, so it has to go through JsonIdez like the file name.
std::string LeletJson(const std::string& kb, const Lelet& lelet) {
  return "{\"file\":" + JsonIdez(kb) + ",\"line\":" + std::to_string(lelet.sor) +
         ",\"column\":" + std::to_string(lelet.oszlop) + ",\"kind\":" + JsonIdez(lelet.nev) +
         ",\"message\":" + JsonIdez(lelet.uzenet) + "}";
}

// Turns any byte string into a JSON string that is itself valid UTF-8: ASCII is copied or escaped,
// well-formed longer sequences are copied whole, and every other byte is replaced.
std::string JsonIdez(std::string_view szoveg) {
  std::string ki = "\"";
  std::size_t i = 0;
  while (i < szoveg.size()) {
    const unsigned char b = static_cast<unsigned char>(szoveg[i]);
    if (b < 0x80) {
      if (b == '"' || b == '\\') {
        ki += '\\';
        ki += static_cast<char>(b);
      } else if (b < 0x20 || b == 0x7F) {
        // The escape takes 6 characters and a terminator, 7 of the 8 bytes.
        char kod[8];
        std::snprintf(kod, sizeof kod, "\\u%04x", b);
        ki += kod;
      } else {
        ki += static_cast<char>(b);
      }
      ++i;
      continue;
    }
    const std::size_t hossz = Utf8Hossz(szoveg.substr(i));
    if (hossz == 0) {
      ki += "\\ufffd";
      // Moves on by one byte only, so a good character after a broken sequence is not lost: the
      // bytes E2 82 41 give two replacements and then "A".
      ++i;
    } else {
      ki.append(szoveg.substr(i, hossz));
      i += hossz;
    }
  }
  return ki + "\"";
}

// Builds every cell as text first, since the column widths are known only when all rows exist,
// then pads and joins them and adds the three phase times.
std::string ProfilSzoveg(const std::vector<SzabalyProfil>& profil, const FazisIdok& idok) {
  // The two extra columns appear when at least one rule has an order; rules without one then show
  // "-" there.
  const bool sorrenddel =
      std::any_of(profil.begin(), profil.end(), [](const SzabalyProfil& p) { return !p.sorrend.empty(); });
  std::vector<std::vector<std::string>> sorok;
  sorok.push_back({"LINE", "BOUND", "DERIVED", "MS"});
  if (sorrenddel) {
    sorok[0].push_back("ORDER");
    sorok[0].push_back("STEPS");
  }
  for (std::size_t i = 0; i < profil.size(); ++i) {
    const SzabalyProfil& p = profil[i];
    // Rules start at the first line of the file, so rule i stands at line i + 1.
    sorok.push_back({std::to_string(i + 1), Lista(p.kotott_sorok), std::to_string(p.szarmaztatott), Szam(p.ms, 3)});
    if (sorrenddel) {
      // The order is held as 0-based indexes and shown from 1; the step figures on the next line
      // are printed unchanged.
      sorok.back().push_back(Lista(p.sorrend, 1));
      sorok.back().push_back(Lista(p.lepes_sorok));
    }
  }
  // Sized by the header row, so no row may have more cells than it; the same `sorrenddel` test
  // decides the extra cells for all rows.
  std::vector<std::size_t> szelesseg(sorok[0].size(), 0);
  for (const auto& s : sorok)
    for (std::size_t k = 0; k < s.size(); ++k) szelesseg[k] = std::max(szelesseg[k], s[k].size());
  std::string ki;
  for (const auto& s : sorok) {
    std::string sor;
    for (std::size_t k = 0; k < s.size(); ++k) {
      if (k > 0) sor += "  ";
      // Numbers to the right, lists to the left.
      const bool jobbra = k == 0 || k == 2 || k == 3;
      sor += Igazit(s[k], szelesseg[k], jobbra);
    }
    while (!sor.empty() && sor.back() == ' ') sor.pop_back();
    ki += sor + "\n";
  }
  ki += "read           " + Szam(idok.olvasas, 3) + " ms\n";
  ki += "rules          " + Szam(idok.szabalyok, 3) + " ms\n";
  ki += "normalisation  " + Szam(idok.normalizalas, 3) + " ms\n";
  return ki;
}
