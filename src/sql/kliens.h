// Running an engine's client program: argument vector in, no shell; the
// script fed to its standard input a piece at a time while its standard
// output is read line by line and its standard error kept, so that neither
// side waits on a full pipe.
//
// Ownership: the callbacks are the caller's and are called on the calling
// thread only. The flag `megallj` is read between reads and writes: once it
// is non-zero the client is sent SIGINT (and SIGKILL if it has not ended
// two seconds later), its input is closed, and the call returns when it has
// ended.
#ifndef KBEVAL_SQL_KLIENS_H_
#define KBEVAL_SQL_KLIENS_H_

#include <csignal>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct KliensEredmeny {
  bool elindult = false;     // the program could be started
  std::string inditas_hiba;  // if not, why
  int kilepes = -1;          // its exit status, or -1
  int jelzes = 0;            // the signal that ended it, or 0
  bool megallitva = false;   // ended because `megallj` was set
  bool kimenet_hiba = false; // the output callback refused a line (the client was stopped)
  std::string hibakimenet;   // its standard error (the first and the last 32 KiB of it)
};

// Appends the next piece of the input to the string; false when none is left
// after it.
using KliensBemenet = std::function<bool(std::string&)>;
// Takes one line of the output, without its line end; false stops the client.
using KliensKimenet = std::function<bool(std::string_view)>;

KliensEredmeny KliensFuttat(const std::vector<std::string>& argv, const KliensBemenet& bemenet,
                            const KliensKimenet& kimenet, const volatile std::sig_atomic_t* megallj);

#endif  // KBEVAL_SQL_KLIENS_H_
