// The progress line of a long run on a terminal.
//
// The phases of a run report how far they are through a few process-wide
// counters (HaladasFazis and the rest below): each report is one relaxed
// atomic store or add, cheap enough for an inner loop to make once per
// MiB or per block of rows. HaladasKijelzo reads the counters from a
// thread of its own and, once the run has taken about a second, keeps one
// status line on standard error up to date, at most ten times a second:
//
//   kbeval: iras  [##########----------]  52%  1.4/2.7 GB  0:21  hatra 0:19
//
// the phase, a bar and a percentage where the phase's total is known, what
// is done of it, the time so far and, once the percentage has moved for a
// few seconds, an estimate of the phase's time left. The line fits the
// terminal's width: a narrow one loses the bar first, then the estimate,
// then the detail. Leallit() erases the line and joins the thread; whoever
// writes a message to standard error calls it first. Nothing here writes
// anything when standard error is not a terminal or KBEVAL_PROGRESS is
// "0". The result of a run never depends on it.
#ifndef KBEVAL_HALADAS_H_
#define KBEVAL_HALADAS_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// The phases: kbeval's four, and those of a run on a SQL engine, which
// sends the tables, runs each rule's statement (kSzabalyok), has the
// engine sort (kNormalizalas), receives the results and writes them.
enum class Fazis : int { kOlvasas, kSzabalyok, kNormalizalas, kIras, kKuldes, kFogadas };

// The program named at the start of the line ("kbeval" unless set).
void HaladasProgram(const char* nev);

// Hooks for the phases. Each only stores or adds to a counter.
void HaladasFazis(Fazis fazis);
void HaladasMeret(std::uint64_t bajt);     // the size of the knowledge base
void HaladasOlvasott(std::uint64_t bajt);  // bytes of it read (or sent) so far
// Rule i (from 1) of n, the one on line i of the knowledge base, is
// running. Its weight is `suly`; the rules before it weigh `kesz` in all,
// and all the rules together about `osszes` (a rule's weight is what it
// costs, estimated from the rows it reads).
void HaladasSzabaly(int i, int n);
void HaladasSuly(std::uint64_t kesz, std::uint64_t suly, std::uint64_t osszes);
// Step k (from 1) of the n steps of the running rule's join builds
// `varhato` rows; HaladasEpult adds rows it has built.
void HaladasLepes(int k, int n, std::uint64_t varhato);
void HaladasEpult(std::uint64_t sorok);
void HaladasRendezendo(std::uint64_t sorok);  // rows the normalisation sorts in all
void HaladasRendezett(std::uint64_t sorok);   // adds rows sorted
// A sort of `sorok` rows has done a stage worth `tized` tenths of it: the
// normalisation counts the rest when the table is done. Small sorts, which
// run side by side, report nothing.
void HaladasRendezesResz(std::uint64_t sorok, int tized);
std::uint64_t HaladasRendezettEddig();
void HaladasKuldendo(std::uint64_t sorok);   // rows to send to a SQL engine in all
void HaladasKuldott(std::uint64_t sorok);     // adds rows sent
void HaladasFogadott(std::uint64_t bajt);     // adds bytes of results received from it
void HaladasIrando(std::uint64_t bajt);       // the size of the result, when known
void HaladasIrt(std::uint64_t bajt);          // adds bytes written to the result (or received)
// Whether a progress line may be shown in this run: a phase whose total
// costs something to work out (the result's size) works it out only then.
bool HaladasLatszhat();

// A snapshot of the counters.
struct HaladasAllas {
  Fazis fazis = Fazis::kOlvasas;
  std::uint64_t meret = 0, olvasott = 0, irando = 0, irt = 0;
  int szabaly = 0, szabaly_szam = 0;
  std::uint64_t suly_kesz = 0, suly = 0, suly_osszes = 0;
  int lepes = 0, lepes_szam = 0;
  std::uint64_t varhato = 0, epult = 0;
  std::uint64_t rendezendo = 0, rendezett = 0;
  int rendezes_kor = 0;  // how many times the rows to sort were set: each a sort of its own
  std::uint64_t kuldendo = 0, kuldott = 0, fogadott = 0;
  std::string program = "kbeval";
};
HaladasAllas HaladasPillanat();

// How far the phase of `allas` is, from 0 to 1, when its total is known.
std::optional<double> HaladasArany(const HaladasAllas& allas);

// The status line for a snapshot, `eltelt` seconds into the run, with the
// phase's estimated seconds left when known, in at most `szelesseg` - 1
// columns (a line as wide as the terminal would wrap); without line end or
// terminal controls. `arany` is the phase's share done, as HaladasArany
// gives it or as the display keeps it from going back.
std::string HaladasSor(const HaladasAllas& allas, std::optional<double> arany, double eltelt,
                       std::optional<double> hatra, int szelesseg);

// Estimates the time a phase has left from how fast its share done moves:
// nothing until it has moved for `varakozas` seconds.
class HaladasBecslo {
 public:
  explicit HaladasBecslo(double varakozas = 3.0) : varakozas_(varakozas) {}
  // The share done, at `ido` seconds (never lower than before in the
  // phase), and the seconds left, when it can tell. `kor` tells apart runs
  // of one phase: a new value starts afresh.
  std::optional<double> Hatra(Fazis fazis, double arany, double ido, int kor = 0);
  double Arany() const { return arany_; }

 private:
  double varakozas_;
  int fazis_ = -1, kor_ = 0;
  double arany_ = 0;
  double kezdo_ido_ = 0, kezdo_arany_ = 0;
  bool mozdult_ = false;
};

// True when a run should show its progress on descriptor `fd`: it is a
// terminal and KBEVAL_PROGRESS is not "0".
bool HaladasKell_e(int fd);

// How long a run waits before it shows the line: KBEVAL_PROGRESS_DELAY
// milliseconds when set to a number, else a second.
std::chrono::milliseconds HaladasKesleltetes();

// Shows the progress line on `fd` while it lives, when `bekapcsolva`.
// Not copyable: it owns a thread.
class HaladasKijelzo {
 public:
  explicit HaladasKijelzo(int fd, bool bekapcsolva,
                          std::chrono::milliseconds kesleltetes = std::chrono::milliseconds(1000));
  HaladasKijelzo(const HaladasKijelzo&) = delete;
  HaladasKijelzo& operator=(const HaladasKijelzo&) = delete;
  ~HaladasKijelzo();

  // Stops the updates, erases the line if it was shown, and joins the
  // thread. Safe to call more than once.
  void Leallit();

 private:
  void Fut();

  int fd_;
  std::chrono::milliseconds kesleltetes_;
  std::chrono::steady_clock::time_point kezdet_;
  std::mutex mutex_;
  std::condition_variable jelzes_;
  bool vege_ = false;
  bool latszik_ = false;  // a line stands on the terminal
  std::thread szal_;
};

// Erases the line if one is shown; safe in a signal handler.
void HaladasTorolJelzesben() noexcept;

#endif  // KBEVAL_HALADAS_H_
