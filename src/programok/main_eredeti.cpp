// kbeval KB RESULT: reads the knowledge base KB, evaluates every rule once
// in file order, sorts and de-duplicates every table, and writes RESULT.
//
// The run, each phase to its end before the next:
//   (1) read the knowledge base into the stores;
//   (2) evaluate the rules;
//   (3) normalise: sort and de-duplicate every stored table;
//   (4) write the result file.
// Tables that no rule names are final once read: they are normalised then,
// and those from the first on go into the new result file while reading
// goes on (see TablaKesz); writing completes that file.
// This is the only place that talks to the user. Exit status: 0 after a
// complete run; 1 for a wrong argument count (message on standard output);
// 2 when the machine lacks what cells assume of it (see GepEllenoriz), the
// knowledge base cannot be read (or shrinks during the run), the result
// cannot be written or memory runs out (one line on standard error, the
// result file untouched). A run stopped by a signal ends by that signal and
// leaves no file of its own behind; a write of the result that fails on a
// pipe without reader or past the file size limit is reported, and the run
// then ends by SIGPIPE or SIGXFSZ (unless that signal was ignored when it
// began: then the status is 2).
//
// On a terminal, a run that takes more than about a second shows one
// status line on standard error (see haladas.h), erased before the run ends
// and before any message.
#include <unistd.h>
#if KB_VAN_MALLOPT
#include <malloc.h>
#endif

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "cella/cella.h"
#include "alap/haladas.h"
#include "gepezet/rendezes.h"
#include "kb_file/kb_file.h"
#include "szabaly/kiertekeles.h"
#include "alap/nagy_foglalo.h"
#include "tabla/store.h"

namespace {

// The knowledge base is mapped into memory; if the file shrinks during the
// run, touching its lost bytes raises SIGBUS. Leave no temporary file and
// say what happened, with calls that are safe in a signal handler.
char sigbus_uzenet[4200];

extern "C" void SigbusKezelo(int) {
  IdeiglenesTorol();
  HaladasTorolJelzesben();
  const ssize_t irt = ::write(STDERR_FILENO, sigbus_uzenet, std::strlen(sigbus_uzenet));
  (void)irt;
  ::_exit(2);
}

// A run stopped by a stopping signal (kb_iro.h: SIGHUP, SIGINT, SIGTERM,
// SIGUSR1, SIGPIPE and the others whose default action ends the process)
// removes the named temporary file of the result, if it is writing one,
// and the progress line, if one is shown, and then ends by the same signal
// with its default action, so the caller sees the usual status. A SIGPIPE
// or SIGXFSZ raised by a write of the result lets that write fail first,
// so that the failure is reported (see IrasJelzesHalaszt).
extern "C" void MegallitoKezelo(int jelzes) {
  if (IrasJelzesHalaszt(jelzes)) return;
  JelzessalLeall(jelzes);
}

// Handles the stopping signals, except those not at their default action
// when the run began: an ignored one (SIGINT and SIGQUIT of a background
// job, SIGHUP under nohup, SIGPIPE of a caller that ignores it) stays
// ignored, and a handler installed before main() (a profiler's SIGPROF)
// stays in place. One handler runs at a time.
void MegallitasKezel() {
  const sigset_t& jelzesek = MegallitoJelzesek();
  struct sigaction kezelo = {};
  kezelo.sa_handler = MegallitoKezelo;
  kezelo.sa_mask = jelzesek;
  for (int jelzes = 1; jelzes < NSIG; ++jelzes) {
    if (sigismember(&jelzesek, jelzes) != 1) continue;
    struct sigaction regi;
    if (::sigaction(jelzes, nullptr, &regi) != 0) continue;
    if ((regi.sa_flags & SA_SIGINFO) != 0 || regi.sa_handler != SIG_DFL) continue;
    ::sigaction(jelzes, &kezelo, nullptr);
  }
}

// A table read: normalised at once when it is large and no rule names it
// (KorainNormalizal). Once such a large table completes a run of final
// tables from the first on, the run goes into the result file and their
// rows are let go: a knowledge base of many large tables that no rule
// names never holds them all.
void TablaKesz(int index) {
  static int elengedett = 0;  // tables whose rows are let go
  if (index == 0) elengedett = 0;
  KorainNormalizal(index);
  if (tabla[index].AdatSorok() < kParhuzamosSorok || VeglegesTablak() != index + 1) return;
  const int irva = KoraiKiir(index + 1);
  for (; elengedett < irva; ++elengedett) tabla[elengedett].SorokatElenged();
}

int Hiba(HaladasKijelzo& haladas, const std::string& uzenet) {
  haladas.Leallit();
  std::fprintf(stderr, "%s\n", uzenet.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("Ket parametert kell megadni!", stdout);
    return 1;
  }
  const Allapot gep = GepEllenoriz();
  if (!gep.rendben) {
    std::fprintf(stderr, "%s\n", gep.uzenet.c_str());
    return 2;
  }
#if KB_VAN_MALLOPT
  // Large blocks freed by one rule are reused by the next instead of going
  // back to the system: fresh pages cost a fault each on first touch. Other
  // allocators keep their own policy.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, -1);
#endif

  const std::string tudasbazis = argv[1], eredmeny = argv[2];
  const std::string sigbus = "A tudasbazis megvaltozott olvasas kozben: " + tudasbazis + "\n";
  std::memcpy(sigbus_uzenet, sigbus.c_str(), std::min(sigbus.size() + 1, sizeof sigbus_uzenet - 1));
  std::signal(SIGBUS, SigbusKezelo);
  MegallitasKezel();
  // The handlers of the stopping signals run on this thread only (every
  // other thread starts with them blocked), where Kiir blocks them around
  // its temporary names.
  HaladasKijelzo haladas(STDERR_FILENO, HaladasKell_e(STDERR_FILENO), HaladasKesleltetes());
  try {
    HaladasFazis(Fazis::kOlvasas);
    // Large tables that no rule names are final once read: they are
    // normalised at once, so they shrink before the next is read, and
    // written as soon as every table before them is final too.
    KoraiKiirasEngedi(eredmeny);
    TablaKeszJelez(TablaKesz);
    // Likewise the tables that rules name, once the last of those rules ran.
    SzabalyUtanNormalizal(true);
    const Allapot olvasas = TudasbazisBeolvas(tudasbazis);
    if (!olvasas.rendben) return Hiba(haladas, olvasas.uzenet);
    Tabla munka_tabla, seged_tabla;
    SzabalyokKiertekel(munka_tabla, seged_tabla);
    // Nothing reads the working tables again: give their memory to the
    // normalisation now rather than after writing.
    munka_tabla = Tabla();
    seged_tabla = Tabla();
    TablakNormalizal();
    // Writing takes no large blocks: the memory kept of freed ones goes
    // back to the system.
    nagy_foglalo::Visszaad();
    HaladasFazis(Fazis::kIras);
    const Allapot iras = Kiir(eredmeny);
    if (!iras.rendben) {
      const int kod = Hiba(haladas, iras.uzenet);
      // A pipe whose reader has gone, or a file past the size limit: the
      // failure is reported and the new file removed, and the run ends by
      // SIGPIPE or SIGXFSZ as a program that had not handled it would.
      if (const int jelzes = HalasztottJelzes(); jelzes != 0) JelzessalLeall(jelzes);
      return kod;
    }
  } catch (const std::bad_alloc&) {
    return Hiba(haladas, "Elfogyott a memoria, az eredmeny nem keszult el: " + eredmeny);
  } catch (const std::length_error&) {
    return Hiba(haladas, "Elfogyott a memoria, az eredmeny nem keszult el: " + eredmeny);
  }
  haladas.Leallit();
  return 0;
}
