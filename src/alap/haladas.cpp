// The progress counters and the thread that shows them.
#include "alap/haladas.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "alap/szalak.h"

namespace {

// Phases report into process-wide atomics here, and a display thread turns them into one status
// line on a terminal. On each tick that thread takes a snapshot, derives the phase's share done,
// passes it through an estimator that keeps it from falling, composes a line that fits the width
// and writes it if it changed. Reports use relaxed order because the numbers feed nothing but the
// display, so a snapshot may mix values of slightly different moments and the arithmetic has to
// tolerate that. The descriptor of a standing line is shared with a signal handler, while stopping
// the thread goes through a mutex and a condition variable.
constexpr auto kLaza = std::memory_order_relaxed;

std::atomic<int> fazis_szamlalo{0};
std::atomic<const char*> program_neve{"kbeval"};
std::atomic<std::uint64_t> meret_szamlalo{0}, olvasott_szamlalo{0}, irando_szamlalo{0}, irt_szamlalo{0};
std::atomic<int> szabaly_szamlalo{0}, szabaly_osszes{0};
std::atomic<std::uint64_t> suly_kesz{0}, suly_aktualis{0}, suly_osszes{0};
std::atomic<int> lepes_szamlalo{0}, lepes_osszes{0};
std::atomic<std::uint64_t> varhato_sorok{0}, epult_sorok{0};
std::atomic<std::uint64_t> rendezendo_sorok{0}, rendezett_sorok{0};
std::atomic<int> rendezes_korok{0};
std::atomic<std::uint64_t> kuldendo_sorok{0}, kuldott_sorok{0}, fogadott_bajtok{0};
// Set when an enabled display is constructed and not cleared when it stops.
std::atomic<bool> latszhat{false};

// The descriptor on which a line stands now, or -1: read by the signal
// handler, so a lock-free atomic.
std::atomic<int> latszo_fd{-1};

// Return to column one, then erase to the end of the line. It is an array rather than a pointer so
// that sizeof gives its length in the signal handler.
constexpr const char kTorles[] = "\r\x1b[K";
constexpr int kSavHossz = 16;

// A short write resumes where it stopped; an error or a zero result drops the rest of the text.
void IrMind(int fd, const std::string& szoveg) {
  const char* p = szoveg.data();
  std::size_t maradt = szoveg.size();
  while (maradt > 0) {
    const ssize_t n = ::write(fd, p, maradt);
    if (n <= 0) return;  // a terminal that fails is not worth a message
    p += n;
    maradt -= static_cast<std::size_t>(n);
  }
}

// One decimal below 10, none from there on: 1.24 gives "1.2", 12.4 gives "12".
std::string Tizedes(double x) {
  char puffer[32];
  std::snprintf(puffer, sizeof puffer, x < 10 ? "%.1f" : "%.0f", x);
  return puffer;
}

// Bytes done of a total (0: unknown), both in the unit that suits the
// larger: "120/266 MB", "1.4/2.7 GB", "12 MB".
std::string Bajtok(std::uint64_t kesz, std::uint64_t osszes) {
  // The larger value picks the unit because the done count may pass the total.
  const std::uint64_t nagyobb = std::max(kesz, osszes);
  double egyseg = 1024;
  const char* nev = " KB";
  if (nagyobb >= (std::uint64_t{1} << 30)) {
    egyseg = double(std::uint64_t{1} << 30);
    nev = " GB";
  } else if (nagyobb >= (std::uint64_t{1} << 20)) {
    egyseg = double(std::uint64_t{1} << 20);
    nev = " MB";
  }
  auto szam = [&](std::uint64_t b) {
    const double x = double(b) / egyseg;
    // KB and MB are cut to whole numbers, so 1.9 MB reads "1 MB"; GB keeps a decimal, since whole
    // ones would seldom change.
    if (egyseg != double(std::uint64_t{1} << 30)) return std::to_string(std::uint64_t(x));
    char puffer[32];
    std::snprintf(puffer, sizeof puffer, "%.1f", x);
    return std::string(puffer);
  };
  return osszes == 0 ? szam(kesz) + nev : szam(kesz) + "/" + szam(osszes) + nev;
}

// A count of rows, short: 950, 12K, 1.2M, 3.4G.
std::string Darab(std::uint64_t n) {
  if (n < 10000) return std::to_string(n);
  // Integer division cuts rather than rounds: 12999 rows read "12K".
  if (n < 1000000) return std::to_string(n / 1000) + "K";
  if (n < 1000000000) return Tizedes(double(n) / 1e6) + "M";
  return Tizedes(double(n) / 1e9) + "G";
}

std::string Ido(double mp) {
  // The fraction of a second is dropped: 3725.9 gives 1:02:05.
  const long s = static_cast<long>(mp);
  char puffer[32];
  if (s >= 3600)
    std::snprintf(puffer, sizeof puffer, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(puffer, sizeof puffer, "%ld:%02ld", s / 60, s % 60);
  return puffer;
}

const char* FazisNeve(Fazis fazis) {
  switch (fazis) {
    case Fazis::kOlvasas: return "olvasas";
    case Fazis::kSzabalyok: return "szabaly";
    case Fazis::kNormalizalas: return "rendezes";
    case Fazis::kIras: return "iras";
    case Fazis::kKuldes: return "kuldes";
    case Fazis::kFogadas: return "fogadas";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so a compiler can
  // warn when a new phase lacks a name.
  return "";
}

// What is done of the phase, in words.
std::string Reszlet(const HaladasAllas& a) {
  switch (a.fazis) {
    case Fazis::kOlvasas:
      return Bajtok(a.olvasott, a.meret);
    case Fazis::kKuldes:
      // Capped so that the count shown never passes its total.
      return Darab(std::min(a.kuldott, a.kuldendo)) + "/" + Darab(a.kuldendo) + " sor";
    case Fazis::kFogadas:
      return Bajtok(a.fogadott, 0);
    case Fazis::kSzabalyok: {
      // The step total is zero from the start of a rule until its first HaladasLepes call.
      if (a.lepes_szam <= 0) return "";
      return "lepes " + std::to_string(a.lepes) + "/" + std::to_string(a.lepes_szam) + ": " +
             Darab(std::min(a.epult, a.varhato)) + "/" + Darab(a.varhato) + " sor";
    }
    case Fazis::kNormalizalas:
      if (a.rendezendo == 0) return "";  // an engine's sort does not say
      return Darab(a.rendezett) + "/" + Darab(a.rendezendo) + " sor";
    case Fazis::kIras:
      return Bajtok(a.irt, a.irando);
  }
  return "";
}

// A zero total counts as nothing done instead of dividing by zero, and the cap at 1 absorbs totals
// that were too low: 150 of 100 gives 1.
double Hanyad(std::uint64_t kesz, std::uint64_t osszes) {
  return osszes == 0 ? 0 : std::min(1.0, double(kesz) / double(osszes));
}

}  // namespace

// Only the pointer is kept, and each snapshot builds a string from it, so the text must not be
// null and must stay valid as long as snapshots are taken.
void HaladasProgram(const char* nev) { program_neve.store(nev, kLaza); }
void HaladasFazis(Fazis fazis) { fazis_szamlalo.store(static_cast<int>(fazis), kLaza); }
void HaladasMeret(std::uint64_t bajt) { meret_szamlalo.store(bajt, kLaza); }
// Takes the running total, unlike the hooks that add an increment.
void HaladasOlvasott(std::uint64_t bajt) { olvasott_szamlalo.store(bajt, kLaza); }
// Clearing the step total keeps the previous rule's join steps from counting towards this one.
void HaladasSzabaly(int i, int n) {
  szabaly_osszes.store(n, kLaza);
  lepes_osszes.store(0, kLaza);
  szabaly_szamlalo.store(i, kLaza);
}
void HaladasSuly(std::uint64_t kesz, std::uint64_t suly, std::uint64_t osszes) {
  suly_kesz.store(kesz, kLaza);
  suly_aktualis.store(suly, kLaza);
  suly_osszes.store(osszes, kLaza);
}
// The built rows restart at zero, so call this before adding rows of the new step with
// HaladasEpult.
void HaladasLepes(int k, int n, std::uint64_t varhato) {
  epult_sorok.store(0, kLaza);
  varhato_sorok.store(varhato, kLaza);
  lepes_osszes.store(n, kLaza);
  lepes_szamlalo.store(k, kLaza);
}
void HaladasEpult(std::uint64_t sorok) { epult_sorok.fetch_add(sorok, kLaza); }
// Besides restarting the sorted count, this advances the round number, by which the estimator
// recognises a new sort within the same phase.
void HaladasRendezendo(std::uint64_t sorok) {
  rendezett_sorok.store(0, kLaza);
  rendezendo_sorok.store(sorok, kLaza);
  rendezes_korok.fetch_add(1, kLaza);
}
void HaladasRendezett(std::uint64_t sorok) { rendezett_sorok.fetch_add(sorok, kLaza); }
// Sorts below 65536 rows are ignored here. For 100000 rows and a stage of 3 tenths, 30000 rows are
// added.
void HaladasRendezesResz(std::uint64_t sorok, int tized) {
  if (sorok >= (std::uint64_t{1} << 16)) rendezett_sorok.fetch_add(sorok * tized / 10, kLaza);
}
std::uint64_t HaladasRendezettEddig() { return rendezett_sorok.load(kLaza); }
void HaladasKuldendo(std::uint64_t sorok) {
  kuldott_sorok.store(0, kLaza);
  kuldendo_sorok.store(sorok, kLaza);
}
void HaladasKuldott(std::uint64_t sorok) { kuldott_sorok.fetch_add(sorok, kLaza); }
void HaladasFogadott(std::uint64_t bajt) { fogadott_bajtok.fetch_add(bajt, kLaza); }
// Sets the total alone: bytes already added by HaladasIrt still count.
void HaladasIrando(std::uint64_t bajt) { irando_szamlalo.store(bajt, kLaza); }
void HaladasIrt(std::uint64_t bajt) { irt_szamlalo.fetch_add(bajt, kLaza); }
bool HaladasLatszhat() { return latszhat.load(kLaza); }

HaladasAllas HaladasPillanat() {
  HaladasAllas a;
  a.fazis = static_cast<Fazis>(fazis_szamlalo.load(kLaza));
  a.program = program_neve.load(kLaza);
  a.meret = meret_szamlalo.load(kLaza);
  a.olvasott = olvasott_szamlalo.load(kLaza);
  a.irando = irando_szamlalo.load(kLaza);
  a.irt = irt_szamlalo.load(kLaza);
  a.szabaly = szabaly_szamlalo.load(kLaza);
  a.szabaly_szam = szabaly_osszes.load(kLaza);
  a.suly_kesz = suly_kesz.load(kLaza);
  a.suly = suly_aktualis.load(kLaza);
  a.suly_osszes = suly_osszes.load(kLaza);
  a.lepes = lepes_szamlalo.load(kLaza);
  a.lepes_szam = lepes_osszes.load(kLaza);
  a.varhato = varhato_sorok.load(kLaza);
  a.epult = epult_sorok.load(kLaza);
  a.rendezendo = rendezendo_sorok.load(kLaza);
  a.rendezett = rendezett_sorok.load(kLaza);
  a.rendezes_kor = rendezes_korok.load(kLaza);
  a.kuldendo = kuldendo_sorok.load(kLaza);
  a.kuldott = kuldott_sorok.load(kLaza);
  a.fogadott = fogadott_bajtok.load(kLaza);
  return a;
}

// An empty result means the share is unknown, which leaves out the bar, the percentage and the
// estimate; 0 means known but not begun.
std::optional<double> HaladasArany(const HaladasAllas& a) {
  switch (a.fazis) {
    case Fazis::kOlvasas:
      if (a.meret == 0) return std::nullopt;
      return Hanyad(a.olvasott, a.meret);
    case Fazis::kKuldes:
      if (a.kuldendo == 0) return std::nullopt;
      return Hanyad(a.kuldott, a.kuldendo);
    case Fazis::kFogadas:
      return std::nullopt;  // the engine does not say how much will come
    case Fazis::kSzabalyok: {
      if (a.szabaly_szam <= 0 || a.szabaly <= 0) return std::nullopt;
      // The running rule's share done: its join's steps, each by the rows
      // it has built of the rows it was counted to build.
      double szabaly = 0;
      // Every step weighs the same. Step 2 of 4 with 50 of 100 rows built gives (2 - 1 + 0.5) / 4
      // = 0.375.
      if (a.lepes_szam > 0 && a.lepes > 0)
        szabaly = (a.lepes - 1 + Hanyad(a.epult, a.varhato)) / a.lepes_szam;
      // With 40 of 100 weight done and a running rule of weight 20 at 0.375, the share is (40 +
      // 7.5) / 100 = 0.475. The cap is needed because the total weight is an estimate.
      if (a.suly_osszes > 0)
        return std::min(1.0, (double(a.suly_kesz) + double(a.suly) * szabaly) / double(a.suly_osszes));
      // Without weights all rules count alike: rule 3 of 10 at 0.375 gives 0.2375.
      return (a.szabaly - 1 + szabaly) / a.szabaly_szam;
    }
    case Fazis::kNormalizalas:
      if (a.rendezendo == 0) return std::nullopt;
      return Hanyad(a.rendezett, a.rendezendo);
    case Fazis::kIras:
      if (a.irando == 0) return std::nullopt;
      return Hanyad(a.irt, a.irando);
  }
  return std::nullopt;
}

std::string HaladasSor(const HaladasAllas& a, std::optional<double> arany, double eltelt,
                       std::optional<double> hatra, int szelesseg) {
  std::string eleje = a.program + ": " + FazisNeve(a.fazis);
  if (a.fazis == Fazis::kSzabalyok) eleje += " " + std::to_string(a.szabaly) + "/" + std::to_string(a.szabaly_szam);
  std::string sav, szazalek;
  if (arany) {
    // The clamp keeps the filled part within 0 to kSavHossz; otherwise a negative count would
    // become a huge string length.
    const double x = std::clamp(*arany, 0.0, 1.0);
    const int teli = static_cast<int>(x * kSavHossz);
    sav = "[" + std::string(teli, '#') + std::string(kSavHossz - teli, '-') + "]";
    // Truncated, so 100% appears only when the share reaches 1.
    szazalek = std::to_string(static_cast<int>(x * 100)) + "%";
  }
  const std::string reszlet = Reszlet(a);
  const std::string ido = Ido(eltelt);
  // Ido drops fractions, so adding 0.999 rounds the estimate up: 18.2 seconds left reads 0:19. A
  // finished phase shows none.
  const std::string becsles = hatra && arany && *arany < 1 ? "hatra " + Ido(*hatra + 0.999) : "";
  // The parts in the order they give way on a narrow terminal: the bar,
  // then the estimate, then the detail.
  auto osszerak = [&](bool savval, bool becslessel, bool reszlettel) {
    std::string sor = eleje;
    if (savval && !sav.empty()) sor += "  " + sav;
    // Beside the bar the percentage takes four columns, so the bar stays put.
    if (!szazalek.empty()) sor += (savval ? std::string(5 - std::min<std::size_t>(szazalek.size(), 4), ' ') : "  ") + szazalek;
    if (reszlettel && !reszlet.empty()) sor += "  " + reszlet;
    sor += "  " + ido;
    if (becslessel && !becsles.empty()) sor += "  " + becsles;
    return sor;
  };
  // A zero or negative width becomes 0 instead of wrapping to a huge unsigned value. Lengths are
  // in bytes, which equal columns as long as the program name is ASCII.
  const std::size_t helye = static_cast<std::size_t>(std::max(szelesseg - 1, 0));
  for (const auto& [s, b, r] : {std::make_tuple(true, true, true), std::make_tuple(false, true, true),
                                std::make_tuple(false, false, true), std::make_tuple(false, false, false)}) {
    std::string sor = osszerak(s, b, r);
    if (sor.size() <= helye) return sor;
  }
  // Even the barest form is too long, so it is cut; a width of 1 or less yields an empty line.
  return osszerak(false, false, false).substr(0, helye);
}

std::optional<double> HaladasBecslo::Hatra(Fazis fazis, double arany, double ido, int kor) {
  // fazis_ starts at -1, so the first call always lands here. This is the one place where the kept
  // share may drop.
  if (static_cast<int>(fazis) != fazis_ || kor != kor_) {
    fazis_ = static_cast<int>(fazis);
    kor_ = kor;
    arany_ = arany;
    kezdo_ido_ = ido;
    kezdo_arany_ = arany;
    mozdult_ = false;
    return std::nullopt;
  }
  // The share can fall when a total is raised midway; the highest value seen is kept so the bar
  // does not move back.
  arany_ = std::max(arany_, arany);
  if (!mozdult_) {
    // The clock starts when the share first moves.
    if (arany_ > kezdo_arany_) {
      mozdult_ = true;
      kezdo_ido_ = ido;
      kezdo_arany_ = arany_;
    }
    return std::nullopt;
  }
  const double ota = ido - kezdo_ido_;
  // The second test also keeps the division below from having a zero divisor.
  if (ota < varakozas_ || arany_ <= kezdo_arany_) return std::nullopt;
  // Assumes the average pace since the clock started: from 0.2 at 10 s to 0.5 at 16 s, the
  // remaining 0.5 takes 0.5 * 6 / 0.3 = 10 s.
  return (1 - arany_) * ota / (arany_ - kezdo_arany_);
}

bool HaladasKell_e(int fd) {
  const char* beallitas = std::getenv("KBEVAL_PROGRESS");
  // Only the exact text "0" switches the line off; an empty value does not.
  if (beallitas != nullptr && std::strcmp(beallitas, "0") == 0) return false;
  return ::isatty(fd) == 1;
}

std::chrono::milliseconds HaladasKesleltetes() {
  const char* beallitas = std::getenv("KBEVAL_PROGRESS_DELAY");
  if (beallitas != nullptr && *beallitas != '\0') {
    char* vege = nullptr;
    const long ms = std::strtol(beallitas, &vege, 10);
    // The whole text must be a number from 0 to an hour. "500ms" or an overflowing value, which
    // strtol turns into the largest long, falls back to one second.
    if (*vege == '\0' && ms >= 0 && ms <= 3600000) return std::chrono::milliseconds(ms);
  }
  return std::chrono::milliseconds(1000);
}

HaladasKijelzo::HaladasKijelzo(int fd, bool bekapcsolva, std::chrono::milliseconds kesleltetes)
    : fd_(fd), kesleltetes_(kesleltetes), kezdet_(std::chrono::steady_clock::now()) {
  if (!bekapcsolva) return;
  latszhat.store(true, kLaza);
  const SzalJelzesZar zar;
  // Started in the body, once every member is initialised, because Fut uses the mutex and the
  // condition variable at once.
  szal_ = std::thread(&HaladasKijelzo::Fut, this);
}

HaladasKijelzo::~HaladasKijelzo() { Leallit(); }

void HaladasKijelzo::Leallit() {
  {
    // Setting vege_ under the mutex means Fut cannot miss the notification between testing the
    // flag and going to sleep. The lock must be released before the join, since Fut needs it to
    // wake and finish.
    std::lock_guard<std::mutex> zar(mutex_);
    vege_ = true;
  }
  jelzes_.notify_all();
  if (szal_.joinable()) szal_.join();
  // The thread has ended: the line is this thread's to erase now.
  if (latszik_) {
    // Cleared before the erasing, so from here on the signal handler leaves the terminal to this
    // function.
    latszo_fd.store(-1);
    IrMind(fd_, kTorles);
    latszik_ = false;
  }
}

// The mutex is held while drawing and released only inside wait_for, so Leallit waits for a line
// in progress to be finished.
void HaladasKijelzo::Fut() {
  constexpr std::chrono::milliseconds kLepes(100);  // at most ten updates a second
  std::unique_lock<std::mutex> zar(mutex_);
  // A run stopped within the delay never writes to the terminal.
  if (jelzes_.wait_for(zar, kesleltetes_, [this] { return vege_; })) return;
  HaladasBecslo becslo;
  std::string elozo;
  do {
    const HaladasAllas allas = HaladasPillanat();
    const double eltelt = std::chrono::duration<double>(std::chrono::steady_clock::now() - kezdet_).count();
    std::optional<double> arany = HaladasArany(allas), hatra;
    if (arany) {
      // Only sorting passes a round number; for the other phases a change of phase alone restarts
      // the estimate.
      hatra = becslo.Hatra(allas.fazis, *arany, eltelt,
                           allas.fazis == Fazis::kNormalizalas ? allas.rendezes_kor : 0);
      // Replaces the raw share with the estimator's, which does not go back within a phase.
      arany = becslo.Arany();
    }
    winsize ablak{};
    // Asked on every tick so a resized window takes effect; 80 columns serve when the width is
    // unavailable or zero.
    const int szelesseg = ::ioctl(fd_, TIOCGWINSZ, &ablak) == 0 && ablak.ws_col > 0 ? ablak.ws_col : 80;
    const std::string sor = HaladasSor(allas, arany, eltelt, hatra, szelesseg);
    if (sor != elozo) {
      // Erasing and new text go out as one string, so the line does not flicker between two
      // writes.
      IrMind(fd_, kTorles + sor);
      latszik_ = true;
      latszo_fd.store(fd_);
      elozo = sor;
    }
  } while (!jelzes_.wait_for(zar, kLepes, [this] { return vege_; }));
}

// Uses just an atomic load and write(), which a signal handler may call. It must not take the
// mutex, which the interrupted thread could be holding.
void HaladasTorolJelzesben() noexcept {
  const int fd = latszo_fd.load();
  if (fd < 0) return;
  // The terminating zero byte is left out, so four bytes are written.
  const ssize_t n = ::write(fd, kTorles, sizeof kTorles - 1);
  (void)n;
}
