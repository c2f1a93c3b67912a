/*
 * Cuts rule text into ever smaller pieces and decides which terms count as numbers. A line splits
 * into head and body, the body gives up its atoms one at a time, and an atom yields either its
 * terms or an operator with two sides. The classifiers at the end all rest on Szamertek, so a
 * change there shifts what counts as a constant.
 */
#include "text_split/text_split.h"

#include <limits>

void SzabalySzet(std::string sor, std::string& fej, std::string& torzs) {
  const std::size_t hol = sor.find("<-");
  if (hol == std::string::npos) {
    fej = std::move(sor);
    torzs.clear();
    return;
  }
  torzs = sor.substr(hol + 2);
  sor.resize(hol);
  fej = std::move(sor);
}

void TorzsSzet(std::string& torzs, std::string& atom) {
  long szint = 0;
  for (std::size_t i = 0; i < torzs.size(); ++i) {
    const char c = torzs[i];
    if (c == '(') ++szint;
    if (c == ')') --szint;
    // Commas inside parentheses belong to the atom: "p(X,Y),q(Y)" gives "p(X,Y)" and leaves
    // "q(Y)".
    if (c == ',' && szint == 0) {
      atom.assign(torzs, 0, i);
      torzs.erase(0, i + 1);
      return;
    }
  }
  atom = std::move(torzs);
  // A moved-from string has unspecified content, so the clear is what guarantees the empty rest.
  torzs.clear();
}

void Szetvag(std::string& szoveg, std::string& elso) {
  for (std::size_t i = 0; i < szoveg.size(); ++i) {
    if (Hatarolo_e(szoveg[i])) {
      elso.assign(szoveg, 0, i);
      szoveg.erase(0, i + 1);
      return;
    }
  }
  elso = std::move(szoveg);
  szoveg.clear();
}

std::vector<std::string> AtomTagok(std::string atom) {
  std::string tag;
  Szetvag(atom, tag);  // the relation name
  std::vector<std::string> tagok;
  for (;;) {
    Szetvag(atom, tag);
    // Exhausted text pops as an empty token, which ends the loop; so does an empty term, and
    // "p(X,,Y)" yields just X.
    if (tag.empty()) return tagok;
    tagok.push_back(tag);
  }
}

void OperatortKi(std::string atom, std::string& bal, std::string& op,
                 std::string& jobb) {
  const std::size_t hol = atom.find_first_of("=<>");
  if (hol == std::string::npos) {
    bal = std::move(atom);
    op.clear();
    jobb.clear();
    return;
  }
  op.assign(1, atom[hol]);
  // Only one character is the operator: "X<=5" gives "<" and the right side "=5".
  jobb = atom.substr(hol + 1);
  atom.resize(hol);
  bal = std::move(atom);
}

bool Valtozo_e(std::string tag) {
  if (!tag.empty() && tag[0] == '\'') return false;
  return !Szam_e(tag);
}

std::int32_t Szamertek(std::string_view szoveg) {
  std::size_t i = 0;
  const std::size_t n = szoveg.size();
  // Most texts are short runs of digits: convert them without the checks.
  if (n > 0 && n <= 9) {
    // Nine digits reach at most 999999999, so this cannot overflow.
    std::int32_t gyors = 0;
    while (i < n && szoveg[i] >= '0' && szoveg[i] <= '9') gyors = gyors * 10 + (szoveg[i++] - '0');
    if (i > 0) return gyors;
  }
  while (i < n && (szoveg[i] == ' ' || (szoveg[i] >= '\t' && szoveg[i] <= '\r'))) ++i;
  bool negativ = false;
  if (i < n && (szoveg[i] == '+' || szoveg[i] == '-')) negativ = szoveg[i++] == '-';
  // The magnitude is clamped at 2^31, which reaches both limits of the range.
  constexpr std::int64_t kHatar = std::numeric_limits<std::int32_t>::max() + 1LL;
  std::int64_t ertek = 0;
  for (; i < n && szoveg[i] >= '0' && szoveg[i] <= '9'; ++i) {
    ertek = ertek * 10 + (szoveg[i] - '0');
    // Clamping at each step keeps the next multiplication within 64 bits, however many digits
    // follow.
    if (ertek > kHatar) ertek = kHatar;
  }
  if (negativ) return static_cast<std::int32_t>(-ertek);
  return ertek >= kHatar ? std::numeric_limits<std::int32_t>::max()
                         : static_cast<std::int32_t>(ertek);
}

bool Szam_e(std::string_view szoveg) {
  // Other spellings of zero, such as "00", are not numbers here.
  return Szamertek(szoveg) != 0 || szoveg == "0";
}

bool KotesKonstans_e(std::string_view tag) { return tag[0] == '\'' || Szamertek(tag) > 0 || tag == "0"; }

bool SzamSzerint_e(std::string_view jobb) { return (jobb.empty() || jobb[0] != '\'') && Szam_e(jobb); }
