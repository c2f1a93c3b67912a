// kbcheck --why: why a row is in the result, or why it is not.
//
// A row of the result is explained by its derivations, as an indented tree:
// the lines of the knowledge base that store it, and every rule that derives
// it with, under the rule, the row each of its relation atoms read, each
// explained the same way down to stored rows. A row that a rule read was in
// the table as it stood when that rule ran, so it is explained by the rules
// before it. A row not in the result gets, for every rule whose head names
// its table, the first step of that rule that loses it.
//
// Everything comes from evaluation itself: the rules that can reach the
// row's table are evaluated as kbeval evaluates them (the others are left
// out), the tables each rule read are kept, and each rule that could derive
// the row is run again by the same plan on those tables with the row's cells
// bound through its head (SzabalySzarmaztat). Cost: one evaluation of those
// rules, then one restricted run of a rule per derivation shown.
#ifndef KBEVAL_MIERT_H_
#define KBEVAL_MIERT_H_

#include <string>

struct MiertKorlat {
  int melyseg = 8;        // rows explained below the row asked, at most this many levels deep
  int szarmaztatas = 5;   // derivations shown per row; the count of the rest is given
};

// Explains the row `sor`, written as a result file writes a table's row
// under its name: TABLE(CELL,...), the cells as they stand (popped like the
// tokens of a header line, so a row without cells is the name alone). Reads
// the knowledge base `kb`; the explanation
// goes to `ki`, every line ending in "\n", and names the knowledge base as
// `kb` in its KB:LINE places. Returns 0 when the row is in the result, 1
// when it is not, 2 when the knowledge base cannot be read (`ki` then holds
// the reader's message, without a line end). REQUIRES: the stores are empty
// (TarakUrit); they hold the evaluated knowledge base afterwards.
int SorMagyaraz(const std::string& kb, const std::string& sor, const MiertKorlat& korlat, std::string& ki);

#endif  // KBEVAL_MIERT_H_
