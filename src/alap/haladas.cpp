// The progress counters and the thread that shows them.
#include "alap/haladas.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<int> fazis_szamlalo{0};
std::atomic<std::uint64_t> meret_szamlalo{0}, olvasott_szamlalo{0}, irt_szamlalo{0};
std::atomic<int> szabaly_szamlalo{0}, szabaly_osszes{0}, tabla_szamlalo{0}, tabla_osszes{0};

// The descriptor on which a line stands now, or -1: read by the signal
// handler, so a lock-free atomic.
std::atomic<int> latszo_fd{-1};

constexpr const char kTorles[] = "\r\x1b[K";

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

std::string Megabajt(std::uint64_t bajt) { return std::to_string(bajt >> 20) + " MB"; }

}  // namespace

void HaladasFazis(Fazis fazis) { fazis_szamlalo.store(static_cast<int>(fazis), std::memory_order_relaxed); }
void HaladasMeret(std::uint64_t bajt) { meret_szamlalo.store(bajt, std::memory_order_relaxed); }
void HaladasOlvasott(std::uint64_t bajt) { olvasott_szamlalo.store(bajt, std::memory_order_relaxed); }
void HaladasSzabaly(int i, int n) {
  szabaly_osszes.store(n, std::memory_order_relaxed);
  szabaly_szamlalo.store(i, std::memory_order_relaxed);
}
void HaladasTabla(int i, int n) {
  tabla_osszes.store(n, std::memory_order_relaxed);
  tabla_szamlalo.store(i, std::memory_order_relaxed);
}
void HaladasIrt(std::uint64_t bajt) { irt_szamlalo.fetch_add(bajt, std::memory_order_relaxed); }

HaladasAllas HaladasPillanat() {
  HaladasAllas a;
  a.fazis = static_cast<Fazis>(fazis_szamlalo.load(std::memory_order_relaxed));
  a.meret = meret_szamlalo.load(std::memory_order_relaxed);
  a.olvasott = olvasott_szamlalo.load(std::memory_order_relaxed);
  a.irt = irt_szamlalo.load(std::memory_order_relaxed);
  a.szabaly = szabaly_szamlalo.load(std::memory_order_relaxed);
  a.szabaly_szam = szabaly_osszes.load(std::memory_order_relaxed);
  a.tabla = tabla_szamlalo.load(std::memory_order_relaxed);
  a.tabla_szam = tabla_osszes.load(std::memory_order_relaxed);
  return a;
}

std::string HaladasSor(const HaladasAllas& a) {
  std::string sor = "kbeval: ";
  switch (a.fazis) {
    case Fazis::kOlvasas:
      sor += "olvasas, " + Megabajt(a.olvasott) + " / " + Megabajt(a.meret);
      break;
    case Fazis::kSzabalyok:
      sor += "szabaly " + std::to_string(a.szabaly) + " / " + std::to_string(a.szabaly_szam);
      break;
    case Fazis::kNormalizalas:
      sor += "rendezes, tabla " + std::to_string(a.tabla) + " / " + std::to_string(a.tabla_szam);
      break;
    case Fazis::kIras:
      sor += "iras, " + Megabajt(a.irt) + " kiirva";
      break;
  }
  return sor;
}

bool HaladasKell_e(int fd) {
  const char* beallitas = std::getenv("KBEVAL_PROGRESS");
  if (beallitas != nullptr && std::strcmp(beallitas, "0") == 0) return false;
  return ::isatty(fd) == 1;
}

HaladasKijelzo::HaladasKijelzo(int fd, bool bekapcsolva, std::chrono::milliseconds kesleltetes)
    : fd_(fd), kesleltetes_(kesleltetes) {
  if (bekapcsolva) szal_ = std::thread(&HaladasKijelzo::Fut, this);
}

HaladasKijelzo::~HaladasKijelzo() { Leallit(); }

void HaladasKijelzo::Leallit() {
  {
    std::lock_guard<std::mutex> zar(mutex_);
    vege_ = true;
  }
  jelzes_.notify_all();
  if (szal_.joinable()) szal_.join();
  // The thread has ended: the line is this thread's to erase now.
  if (latszik_) {
    latszo_fd.store(-1);
    IrMind(fd_, kTorles);
    latszik_ = false;
  }
}

void HaladasKijelzo::Fut() {
  constexpr std::chrono::milliseconds kLepes(100);  // at most ten updates a second
  std::unique_lock<std::mutex> zar(mutex_);
  if (jelzes_.wait_for(zar, kesleltetes_, [this] { return vege_; })) return;
  std::string elozo;
  do {
    const std::string sor = HaladasSor(HaladasPillanat());
    if (sor != elozo) {
      IrMind(fd_, kTorles + sor);
      latszik_ = true;
      latszo_fd.store(fd_);
      elozo = sor;
    }
  } while (!jelzes_.wait_for(zar, kLepes, [this] { return vege_; }));
}

void HaladasTorolJelzesben() noexcept {
  const int fd = latszo_fd.load();
  if (fd < 0) return;
  const ssize_t n = ::write(fd, kTorles, sizeof kTorles - 1);
  (void)n;
}
