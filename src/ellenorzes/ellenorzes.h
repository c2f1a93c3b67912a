// The checks of kbcheck: places in a knowledge base whose text will not do
// what its author evidently meant, and the table of kbcheck --profile.
//
// The checks read the stores as the reader left them (before any rule is
// evaluated) and the places the reader recorded (Forras); they never change
// either. A finding is one line, "KB:LINE:COLUMN: warning: MESSAGE [NAME]",
// LINE and COLUMN from 1, COLUMN in bytes. No check gives style advice: a
// variable used once, for example, is how a column is left out.
#ifndef KBEVAL_ELLENORZES_H_
#define KBEVAL_ELLENORZES_H_

#include <string>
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
