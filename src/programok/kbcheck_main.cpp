// kbcheck [--profile|--plan] KB: tells where a knowledge base will not do
// what its author evidently meant, or, with --profile, what each rule costs,
// or, with --plan, what each rule means.
//
// Without --profile nothing is evaluated: the knowledge base is read with
// kbeval's own reader, and every finding goes to standard output as
// "KB:LINE:COLUMN: warning: MESSAGE [NAME]". With --profile the rules are
// evaluated as kbeval evaluates them, no result is written, and a table of
// the rules and the phases goes to standard output. With --plan nothing is
// evaluated either: every rule's plan goes to standard output.
//
// Exit status: 0 without findings (and after a profile or a plan), 1 with
// findings, 2 when the knowledge base cannot be read or the command line is
// wrong. With --why: 0 when the row is in the result, 1 when it is not.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "ellenorzes/ellenorzes.h"
#include "ellenorzes/miert.h"
#include "kb_file/kb_file.h"
#include "szabaly/kiertekeles.h"
#include "szabaly/szabaly_terv.h"
#include "tabla/store.h"

#ifndef KBCHECK_VERSION
#define KBCHECK_VERSION "unknown"
#endif

namespace {

constexpr const char kSugo[] =
    "Usage: kbcheck KB\n"
    "       kbcheck --profile KB\n"
    "       kbcheck --plan KB\n"
    "       kbcheck [--depth=N] [--derivations=N] --why ROW KB\n"
    "\n"
    "Reports the places of the knowledge base KB whose text will not do what it\n"
    "evidently means, one line each: KB:LINE:COLUMN: warning: MESSAGE [NAME].\n"
    "Nothing is evaluated.\n"
    "\n"
    "  --profile  evaluate KB as kbeval does, write no result, and print each\n"
    "             rule's line, the rows each relation atom binds, the rows it\n"
    "             derives and its milliseconds, then the time of each phase\n"
    "  --plan     print what each rule means, as evaluation will run it: the\n"
    "             tables its relation atoms bind, the join's keys, the \"=\"\n"
    "             atoms in the order they apply, each filter with its mode,\n"
    "             the projection and the table the rows go to\n"
    "  --why ROW  explain the row ROW, written as in a result file under its\n"
    "             table's name (TABLE(CELL,...)): where the knowledge base\n"
    "             stores it and every rule that derives it, with the rows each\n"
    "             relation atom read, down to stored rows; or, when it is not\n"
    "             in the result (exit status 1), where each rule loses it\n"
    "  --depth=N  explain rows at most N levels below ROW (default 8)\n"
    "  --derivations=N  show at most N derivations of each row (default 5)\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "Exit status: 0 no findings, 1 findings, 2 KB unreadable or usage error;\n"
    "with --why: 0 the row is in the result, 1 it is not.\n";

using Ora = std::chrono::steady_clock;

double Ezredmasodperc(Ora::time_point kezdet) {
  return std::chrono::duration<double, std::milli>(Ora::now() - kezdet).count();
}

int Hiba(const std::string& uzenet) {
  std::fprintf(stderr, "%s\n", uzenet.c_str());
  return 2;
}

int Ellenoriz(const std::string& kb) {
  Forras forras;
  ForrasJegyez(&forras);
  const Allapot olvasas = TudasbazisBeolvas(kb);
  ForrasJegyez(nullptr);
  if (!olvasas.rendben) return Hiba(olvasas.uzenet);
  const std::vector<Lelet> leletek = TudasbazisEllenoriz(forras);
  for (const Lelet& lelet : leletek) std::printf("%s\n", LeletSor(kb, lelet).c_str());
  return leletek.empty() ? 0 : 1;
}

int Terv(const std::string& kb) {
  const Allapot olvasas = TudasbazisBeolvas(kb);
  if (!olvasas.rendben) return Hiba(olvasas.uzenet);
  std::fputs(TervSzoveg(SzabalyokTervez()).c_str(), stdout);
  return 0;
}

int Miert(const std::string& sor, const std::string& kb, const MiertKorlat& korlat) {
  std::string ki;
  const int allapot = SorMagyaraz(kb, sor, korlat, ki);
  if (allapot == 2) return Hiba(ki);
  std::fputs(ki.c_str(), stdout);
  return allapot;
}

// A whole number of at least 1 after `elotag` in `parameter`, or 0.
int Szamparameter(const std::string& parameter, const std::string& elotag) {
  if (parameter.rfind(elotag, 0) != 0) return 0;
  const std::string szam = parameter.substr(elotag.size());
  if (szam.empty() || szam.size() > 6 || szam.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::stoi(szam);
}

int Profil(const std::string& kb) {
  FazisIdok idok;
  Ora::time_point kezdet = Ora::now();
  const Allapot olvasas = TudasbazisBeolvas(kb);
  if (!olvasas.rendben) return Hiba(olvasas.uzenet);
  idok.olvasas = Ezredmasodperc(kezdet);
  std::vector<SzabalyProfil> profil;
  {
    Tabla munka_tabla, seged_tabla;
    kezdet = Ora::now();
    SzabalyokKiertekel(munka_tabla, seged_tabla, &profil);
    idok.szabalyok = Ezredmasodperc(kezdet);
  }
  kezdet = Ora::now();
  TablakNormalizal();
  idok.normalizalas = Ezredmasodperc(kezdet);
  std::fputs(ProfilSzoveg(profil, idok).c_str(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> parameterek(argv + 1, argv + argc);
  if (parameterek.size() == 1 && parameterek[0] == "--help") {
    std::fputs(kSugo, stdout);
    return 0;
  }
  if (parameterek.size() == 1 && parameterek[0] == "--version") {
    std::puts("kbcheck " KBCHECK_VERSION);
    return 0;
  }
  try {
    if (parameterek.size() == 2 && parameterek[0] == "--profile") return Profil(parameterek[1]);
    if (parameterek.size() == 2 && parameterek[0] == "--plan") return Terv(parameterek[1]);
    if (parameterek.size() >= 3 && parameterek[parameterek.size() - 3] == "--why") {
      MiertKorlat korlat;
      bool jo = true;
      for (std::size_t i = 0; i + 3 < parameterek.size(); ++i) {
        if (const int n = Szamparameter(parameterek[i], "--depth="); n > 0) {
          korlat.melyseg = n;
        } else if (const int d = Szamparameter(parameterek[i], "--derivations="); d > 0) {
          korlat.szarmaztatas = d;
        } else {
          jo = false;
        }
      }
      if (jo) return Miert(parameterek[parameterek.size() - 2], parameterek.back(), korlat);
    }
    if (parameterek.size() == 1 && parameterek[0].rfind("--", 0) != 0) return Ellenoriz(parameterek[0]);
  } catch (const std::bad_alloc&) {
    return Hiba("Elfogyott a memoria: " + parameterek.back());
  }
  std::fputs(kSugo, stderr);
  return 2;
}
