// kbcheck [--all] [--format=text|json] KB: tells where a knowledge base will
// not do what its author evidently meant; kbcheck --profile KB: what each
// rule costs; kbcheck --plan KB: what each rule means.
//
// Without --profile nothing is evaluated: the knowledge base is read with
// kbeval's own reader, and the findings go to standard output as
// "KB:LINE:COLUMN: warning: MESSAGE [NAME]", at most 20 of each kind and a
// line that counts the rest (all of them with --all), or with
// --format=json every one as a JSON object on a line of its own. With
// --profile the rules are evaluated as kbeval evaluates them, no result is
// written, and a table of the rules and the phases goes to standard output.
// With --plan nothing is evaluated either: every rule's plan goes to
// standard output. With --why ROW the row is explained (see miert.h).
// --all and --format belong to the findings, --depth and --derivations to
// --why: anywhere else they are a usage error.
//
// Exit status: 0 without findings (and after a profile or a plan), 1 with
// findings (shown or counted), 2 when the knowledge base cannot be read or
// the command line is wrong. With --why: 0 when the row is in the result, 1
// when it is not.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "alap/haladas.h"
#include "ellenorzes/ellenorzes.h"
#include "ellenorzes/miert.h"
#include "ellenorzes/terv_szoveg.h"
#include "kb_file/kb_file.h"
#include "szabaly/kiertekeles.h"
#include "szabaly/szabaly_terv.h"
#include "tabla/store.h"

#ifndef KB_VERZIO
#define KB_VERZIO "unknown"
#endif

namespace {

constexpr const char kSugo[] =
    "Usage: kbcheck [--all] [--format=text|json] KB\n"
    "       kbcheck --profile KB\n"
    "       kbcheck --plan KB\n"
    "       kbcheck [--depth=N] [--derivations=N] --why ROW KB\n"
    "\n"
    "Reports the places of the knowledge base KB whose text will not do what it\n"
    "evidently means, one line each: KB:LINE:COLUMN: warning: MESSAGE [NAME].\n"
    "Of each kind (NAME) the first 20 are shown, then a line counts the rest.\n"
    "Nothing is evaluated.\n"
    "\n"
    "  --all          show every finding, however many of a kind\n"
    "  --format=json  one JSON object per finding and line, every finding:\n"
    "                 {\"file\",\"line\",\"column\",\"kind\",\"message\"}\n"
    "  --format=text  the lines above (the default)\n"
    "  --profile      evaluate KB as kbeval does, write no result, and print each\n"
    "                 rule's line, the rows each relation atom binds, the rows it\n"
    "                 derives and its milliseconds, then the time of each phase\n"
    "  --plan         print what each rule means, as evaluation will run it: the\n"
    "                 tables its relation atoms bind, the join's keys, the \"=\"\n"
    "                 atoms in the order they apply, each filter with its mode,\n"
    "                 the projection and the table the rows go to\n"
    "  --why ROW      explain the row ROW, written as in a result file under its\n"
    "                 table's name (TABLE(CELL,...)): where the knowledge base\n"
    "                 stores it and every rule that derives it, with the rows\n"
    "                 each relation atom read, down to stored rows; or, when it\n"
    "                 is not in the result (exit status 1), where each rule\n"
    "                 loses it\n"
    "  --depth=N      with --why: explain rows at most N levels below ROW (8)\n"
    "  --derivations=N  with --why: at most N derivations of each row (5)\n"
    "  --help         show this text\n"
    "  --version      show the version\n"
    "\n"
    "--all and --format apply to the findings, not to --profile, --plan or --why.\n"
    "Exit status: 0 no findings, 1 findings, 2 KB unreadable or usage error;\n"
    "with --why: 0 the row is in the result, 1 it is not.\n";

// What the command line asks for.
struct Parancs {
  enum class Mod { kLeletek, kProfil, kTerv, kMiert } mod = Mod::kLeletek;
  bool mind = false;            // --all
  bool json = false;            // --format=json
  bool formatum_adott = false;  // --format given
  bool korlat_adott = false;    // --depth or --derivations given
  MiertKorlat korlat;           // --depth, --derivations
  std::string sor;              // the row of --why
  std::string kb;
};

// A whole number from 1 to 999999 after `elotag` in `parameter`, or 0.
int Szamparameter(const std::string& parameter, const std::string& elotag) {
  if (parameter.rfind(elotag, 0) != 0) return 0;
  const std::string szam = parameter.substr(elotag.size());
  if (szam.empty() || szam.size() > 6 || szam.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::stoi(szam);
}

// The command line without --help and --version; false on a usage error:
// not exactly one KB, an unknown option, two modes, --all or --format
// outside the findings, or --depth or --derivations without --why.
bool ParancsOlvas(const std::vector<std::string>& parameterek, Parancs& parancs) {
  bool mod_adott = false, kb_adott = false;
  for (std::size_t i = 0; i < parameterek.size(); ++i) {
    const std::string& p = parameterek[i];
    if (p == "--why") {
      if (mod_adott || i + 1 >= parameterek.size()) return false;
      mod_adott = true;
      parancs.mod = Parancs::Mod::kMiert;
      parancs.sor = parameterek[++i];
    } else if (const int n = Szamparameter(p, "--depth="); n > 0) {
      parancs.korlat.melyseg = n;
      parancs.korlat_adott = true;
    } else if (const int d = Szamparameter(p, "--derivations="); d > 0) {
      parancs.korlat.szarmaztatas = d;
      parancs.korlat_adott = true;
    } else if (p == "--all") {
      parancs.mind = true;
    } else if (p == "--format=json" || p == "--format=text") {
      parancs.json = p == "--format=json";
      parancs.formatum_adott = true;
    } else if (p == "--profile" || p == "--plan") {
      if (mod_adott) return false;
      mod_adott = true;
      parancs.mod = p == "--profile" ? Parancs::Mod::kProfil : Parancs::Mod::kTerv;
    } else if (p.rfind("--", 0) == 0 || kb_adott) {
      return false;
    } else {
      parancs.kb = p;
      kb_adott = true;
    }
  }
  if (parancs.mod != Parancs::Mod::kLeletek && (parancs.mind || parancs.formatum_adott)) return false;
  if (parancs.mod != Parancs::Mod::kMiert && parancs.korlat_adott) return false;
  return kb_adott;
}

using Ora = std::chrono::steady_clock;

double Ezredmasodperc(Ora::time_point kezdet) {
  return std::chrono::duration<double, std::milli>(Ora::now() - kezdet).count();
}

int Hiba(const std::string& uzenet) {
  std::fprintf(stderr, "%s\n", uzenet.c_str());
  return 2;
}

int Ellenoriz(const Parancs& parancs) {
  const std::string& kb = parancs.kb;
  Forras forras;
  ForrasJegyez(&forras);
  const Allapot olvasas = TudasbazisBeolvas(kb);
  ForrasJegyez(nullptr);
  if (!olvasas.rendben) return Hiba(olvasas.uzenet);
  const std::vector<Lelet> leletek = TudasbazisEllenoriz(forras);
  if (parancs.json) {
    // For programs: every finding, and nothing else.
    for (const Lelet& lelet : leletek) std::printf("%s\n", LeletJson(kb, lelet).c_str());
  } else {
    std::fputs(LeletekSzoveg(kb, leletek, parancs.mind).c_str(), stdout);
  }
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

int Profil(const std::string& kb) {
  // A long profile shows kbeval's progress line on a terminal.
  HaladasProgram("kbcheck");
  HaladasKijelzo haladas(STDERR_FILENO, HaladasKell_e(STDERR_FILENO), HaladasKesleltetes());
  FazisIdok idok;
  Ora::time_point kezdet = Ora::now();
  HaladasFazis(Fazis::kOlvasas);
  const Allapot olvasas = TudasbazisBeolvas(kb);
  if (!olvasas.rendben) {
    haladas.Leallit();
    return Hiba(olvasas.uzenet);
  }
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
  haladas.Leallit();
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
    std::puts("kbcheck " KB_VERZIO);
    return 0;
  }
  Parancs parancs;
  if (!ParancsOlvas(parameterek, parancs)) {
    std::fputs(kSugo, stderr);
    return 2;
  }
  try {
    switch (parancs.mod) {
      case Parancs::Mod::kProfil:
        return Profil(parancs.kb);
      case Parancs::Mod::kTerv:
        return Terv(parancs.kb);
      case Parancs::Mod::kMiert:
        return Miert(parancs.sor, parancs.kb, parancs.korlat);
      case Parancs::Mod::kLeletek:
        break;
    }
    return Ellenoriz(parancs);
  } catch (const std::bad_alloc&) {
    return Hiba("Elfogyott a memoria: " + parancs.kb);
  }
}
