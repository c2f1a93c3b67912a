// The progress line of a long kbeval run on a terminal.
//
// The phases of a run report how far they are through a few process-wide
// counters (HaladasFazis and the rest below): each report is one relaxed
// atomic store, cheap enough for the reader's inner loop to make once per
// MiB. HaladasKijelzo reads the counters from a thread of its own and, once
// the run has taken about a second, keeps one status line on standard error
// up to date, at most ten times a second. Leallit() erases the line and
// joins the thread; whoever writes a message to standard error calls it
// first. Nothing here writes anything when standard error is not a terminal
// or KBEVAL_PROGRESS is "0". The result of a run never depends on it.
#ifndef KBEVAL_HALADAS_H_
#define KBEVAL_HALADAS_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

enum class Fazis : int { kOlvasas, kSzabalyok, kNormalizalas, kIras };

// Hooks for the phases. Each only stores a counter.
void HaladasFazis(Fazis fazis);
void HaladasMeret(std::uint64_t bajt);     // the size of the knowledge base
void HaladasOlvasott(std::uint64_t bajt);  // bytes of it read so far
void HaladasSzabaly(int i, int n);         // rule i (from 1) of n is running
void HaladasTabla(int i, int n);           // table i (from 1) of n is sorted
void HaladasIrt(std::uint64_t bajt);       // adds bytes written to the result

// A snapshot of the counters.
struct HaladasAllas {
  Fazis fazis = Fazis::kOlvasas;
  std::uint64_t meret = 0, olvasott = 0, irt = 0;
  int szabaly = 0, szabaly_szam = 0, tabla = 0, tabla_szam = 0;
};
HaladasAllas HaladasPillanat();

// The status line for a snapshot, without line end or terminal controls.
std::string HaladasSor(const HaladasAllas& allas);

// True when a run should show its progress on descriptor `fd`: it is a
// terminal and KBEVAL_PROGRESS is not "0".
bool HaladasKell_e(int fd);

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
  std::mutex mutex_;
  std::condition_variable jelzes_;
  bool vege_ = false;
  bool latszik_ = false;  // a line stands on the terminal
  std::thread szal_;
};

// Erases the line if one is shown; safe in a signal handler.
void HaladasTorolJelzesben() noexcept;

#endif  // KBEVAL_HALADAS_H_
