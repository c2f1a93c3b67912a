// The checks of kbcheck: places in a knowledge base whose text will not do
// what its author evidently meant, and the table of kbcheck --profile.
//
// The checks read the stores as the reader left them (before any rule is
// evaluated) and the places the reader recorded (Forras); they never change
// either. A finding is one line, "KB:LINE:COLUMN: warning: MESSAGE [NAME]",
// LINE and COLUMN from 1, COLUMN in bytes, or one JSON object of the same
// fields for programs. No check gives style advice: a
// variable used once, for example, is how a column is left out.
#ifndef KBEVAL_ELLENORZES_H_
#define KBEVAL_ELLENORZES_H_

#include <string>
#include <string_view>
#include <vector>

#include "kb_file/kb_file.h"
#include "szabaly/kiertekeles.h"
#include "szabaly/szabaly_terv.h"

struct Lelet {
  int sor = 0;
  int oszlop = 0;
  std::string uzenet;
  std::string nev;  // the check's name
};

// Every finding of the knowledge base in the stores, in line order (and in
// column order within a line). REQUIRES: `forras` was recorded by the read
// that filled the stores, and no rule has been evaluated since.
std::vector<Lelet> TudasbazisEllenoriz(const Forras& forras);

// One finding as its output line, without the line end.
std::string LeletSor(const std::string& kb, const Lelet& lelet);

// How many findings of one kind the text output shows before it counts the
// rest: a mistake repeated on every line of a large table stays readable.
inline constexpr int kLeletKorlat = 20;

// The findings as kbcheck prints them, each line ending in "\n": every
// finding as LeletSor, in the given order; unless `mind`, only the first
// kLeletKorlat of each kind (Lelet::nev), followed by one line for each
// kind that had more, in the order the kinds first appear:
// "KB: note: N more [NAME] findings; --all shows them" ("1 more [NAME]
// finding; --all shows it"). O(findings).
std::string LeletekSzoveg(const std::string& kb, const std::vector<Lelet>& leletek, bool mind);

// One finding as a JSON object on one line, without the line end:
// {"file":KB,"line":N,"column":N,"kind":NAME,"message":MESSAGE}, the
// strings as JsonIdez gives them.
std::string LeletJson(const std::string& kb, const Lelet& lelet);

// `szoveg` as a JSON string, quotes included, that is valid JSON and valid
// UTF-8 whatever the bytes: well-formed UTF-8 sequences stay as they are;
// '"' and '\\' are escaped with a backslash; the control characters (bytes
// below 0x20, and 0x7F) become \u00XX; every other byte, one that is not part
// of a well-formed UTF-8 sequence (a Latin-1 letter, a stray continuation
// byte, an overlong form, a surrogate, a cut sequence), becomes \ufffd, the
// replacement character, one per byte.
std::string JsonIdez(std::string_view szoveg);

// Times of the phases of a profiled run, in milliseconds.
struct FazisIdok {
  double olvasas = 0, szabalyok = 0, normalizalas = 0;
};

// The table that kbcheck --profile prints: one line per rule (its line,
// the rows each relation atom binds, the rows it derives, its
// milliseconds, and the join order with the rows after each step when it
// was recorded), then the times of the phases. Each line ends in "\n".
std::string ProfilSzoveg(const std::vector<SzabalyProfil>& profil, const FazisIdok& idok);

#endif  // KBEVAL_ELLENORZES_H_
