// The plan of a whole run in readable form, as kbcheck --plan prints it.
#ifndef KBEVAL_TERV_SZOVEG_H_
#define KBEVAL_TERV_SZOVEG_H_

#include <string>
#include <vector>

#include "szabaly/szabaly_terv.h"

// Per rule its line and text, then one line per bound atom, join, "=" atom,
// filter, projection and merge. Reads the rule texts from the store. Every
// line ends in "\n".
std::string TervSzoveg(const std::vector<SzabalyTerv>& tervek);

#endif  // KBEVAL_TERV_SZOVEG_H_
