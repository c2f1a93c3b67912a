// The client program as a child process with three pipes, driven by poll().
#include "sql/kliens.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

// Starts a client program, feeds its standard input from one callback and hands its output to
// another line by line, all on the calling thread. KliensFuttat makes three pipes, spawns the
// child on their far ends, loops on poll() until both output pipes have ended, and only then reaps
// the child. A stop, whether from the flag, a refused line or a failing poll(), goes through one
// lambda that sends SIGINT and closes the input, while the loop goes on draining what the client
// still writes.
extern char** environ;

namespace {

constexpr std::size_t kHibaMax = 64 * 1024;
constexpr std::size_t kDarab = 1 << 20;

// Leaves fd at -1, which the poll loop takes as closed, so a second call does nothing.
void Lezar(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

KliensEredmeny KliensFuttat(const std::vector<std::string>& argv, const KliensBemenet& bemenet,
                            const KliensKimenet& kimenet, const volatile std::sig_atomic_t* megallj) {
  KliensEredmeny eredmeny;
  int be[2], ki[2], hiba[2];
  // O_CLOEXEC keeps the pipe ends out of the child except for the dup2 copies, which lose the
  // flag; a child that held be[1] itself would never see its input end.
  if (::pipe2(be, O_CLOEXEC) != 0) {
    eredmeny.inditas_hiba = std::strerror(errno);
    return eredmeny;
  }
  if (::pipe2(ki, O_CLOEXEC) != 0 || ::pipe2(hiba, O_CLOEXEC) != 0) {
    eredmeny.inditas_hiba = std::strerror(errno);
    return eredmeny;
  }
  posix_spawn_file_actions_t teendok;
  posix_spawn_file_actions_init(&teendok);
  posix_spawn_file_actions_adddup2(&teendok, be[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&teendok, ki[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&teendok, hiba[1], STDERR_FILENO);
  // The child starts with the default action of every signal and none
  // blocked, whatever this process has set.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t mind, semmi;
  sigfillset(&mind);
  sigemptyset(&semmi);
  posix_spawnattr_setsigdefault(&attr, &mind);
  posix_spawnattr_setsigmask(&attr, &semmi);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int hibakod = ::posix_spawnp(&pid, args[0], &teendok, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&teendok);
  posix_spawnattr_destroy(&attr);
  ::close(be[0]);
  ::close(ki[1]);
  ::close(hiba[1]);
  // The child's ends are closed by now: while this process held a write end, the reads below would
  // never meet the end of file.
  int be_fd = be[1], ki_fd = ki[0], hiba_fd = hiba[0];
  if (hibakod != 0) {
    eredmeny.inditas_hiba = std::strerror(hibakod);
    Lezar(be_fd);
    Lezar(ki_fd);
    Lezar(hiba_fd);
    return eredmeny;
  }
  eredmeny.elindult = true;
  ::fcntl(be_fd, F_SETFL, ::fcntl(be_fd, F_GETFL) | O_NONBLOCK);

  std::string kuldendo, sor_puffer;
  std::size_t elkuldve = 0;
  bool van_meg = true;
  bool leallitva = false;
  std::chrono::steady_clock::time_point leallitas_ideje;
  // Only the first call acts, so the two seconds before SIGKILL count from the first stop; input
  // not yet sent is dropped.
  auto leallit = [&] {
    if (leallitva) return;
    leallitva = true;
    leallitas_ideje = std::chrono::steady_clock::now();
    ::kill(pid, SIGINT);
    Lezar(be_fd);
  };
  std::vector<char> puffer(1 << 16);
  bool hiba_elhagyva = false;  // bytes between the first and the last kHibaMax / 2 left out
  while (ki_fd >= 0 || hiba_fd >= 0) {
    if (megallj != nullptr && *megallj != 0 && !leallitva) {
      eredmeny.megallitva = true;
      leallit();
    }
    // The child is reaped only after this loop, so pid cannot have passed to another process.
    if (leallitva && std::chrono::steady_clock::now() - leallitas_ideje > std::chrono::seconds(2)) ::kill(pid, SIGKILL);
    if (be_fd >= 0 && elkuldve == kuldendo.size()) {
      kuldendo.clear();
      elkuldve = 0;
      if (van_meg) van_meg = bemenet(kuldendo);
      // A last piece with bytes in it is still sent; the next pass finds nothing more and closes
      // the pipe, which ends the client's input.
      if (kuldendo.empty() && !van_meg) Lezar(be_fd);
    }
    pollfd fds[3];
    nfds_t n = 0;
    int be_i = -1, ki_i = -1, hiba_i = -1;
    if (be_fd >= 0) {
      be_i = static_cast<int>(n);
      fds[n++] = {be_fd, POLLOUT, 0};
    }
    if (ki_fd >= 0) {
      ki_i = static_cast<int>(n);
      fds[n++] = {ki_fd, POLLIN, 0};
    }
    if (hiba_fd >= 0) {
      hiba_i = static_cast<int>(n);
      fds[n++] = {hiba_fd, POLLIN, 0};
    }
    // The timeout brings the loop back to the flag and the SIGKILL deadline even when no pipe
    // stirs.
    const int kesz = ::poll(fds, n, 200);
    if (kesz < 0) {
      if (errno == EINTR) continue;
      leallit();
      continue;
    }
    if (be_i >= 0 && fds[be_i].revents != 0) {
      // be_fd is non-blocking, so this takes only what the pipe has room for; a blocking write
      // could wait on a client that itself waits for its output to be read.
      const ssize_t irt = ::write(be_fd, kuldendo.data() + elkuldve, std::min(kuldendo.size() - elkuldve, kDarab));
      if (irt > 0) {
        elkuldve += static_cast<std::size_t>(irt);
      } else if (irt < 0 && errno != EAGAIN && errno != EINTR) {
        // The client stopped reading (it ended, or failed): what it says
        // about it comes on its standard error.
        Lezar(be_fd);
      }
    }
    // Any event leads to a read: a hang-up may come without POLLIN, and only a read returning 0
    // closes the pipe.
    if (ki_i >= 0 && fds[ki_i].revents != 0) {
      const ssize_t olvasott = ::read(ki_fd, puffer.data(), puffer.size());
      if (olvasott > 0) {
        sor_puffer.append(puffer.data(), static_cast<std::size_t>(olvasott));
        std::size_t eleje = 0;
        // "ab\ncd" passes on "ab" and keeps "cd" for the next read. After a refusal the lines are
        // still consumed, but no longer passed on.
        for (std::size_t veg; (veg = sor_puffer.find('\n', eleje)) != std::string::npos; eleje = veg + 1) {
          if (eredmeny.kimenet_hiba) continue;
          if (!kimenet(std::string_view(sor_puffer).substr(eleje, veg - eleje))) {
            eredmeny.kimenet_hiba = true;
            leallit();
          }
        }
        sor_puffer.erase(0, eleje);
      } else if (olvasott == 0 || (errno != EAGAIN && errno != EINTR)) {
        Lezar(ki_fd);
      }
    }
    if (hiba_i >= 0 && fds[hiba_i].revents != 0) {
      const ssize_t olvasott = ::read(hiba_fd, puffer.data(), puffer.size());
      if (olvasott > 0) {
        // The first and the last kHibaMax / 2 bytes: a client may echo a
        // long statement before its error.
        eredmeny.hibakimenet.append(puffer.data(), static_cast<std::size_t>(olvasott));
        // At 131072 bytes this cuts 65536 from offset 32768, leaving the first and the last 32768;
        // later reads append after them.
        if (eredmeny.hibakimenet.size() >= 2 * kHibaMax) {
          eredmeny.hibakimenet.erase(kHibaMax / 2, eredmeny.hibakimenet.size() - kHibaMax);
          hiba_elhagyva = true;
        }
      } else if (olvasott == 0 || (errno != EAGAIN && errno != EINTR)) {
        Lezar(hiba_fd);
      }
    }
  }
  // Output that ends without a line end still counts as a line.
  if (!sor_puffer.empty() && !eredmeny.kimenet_hiba && !kimenet(sor_puffer)) eredmeny.kimenet_hiba = true;
  std::string& hibaszoveg = eredmeny.hibakimenet;
  if (hiba_elhagyva || hibaszoveg.size() > kHibaMax) {
    // What was left out goes as one line break; the tail starts at a
    // line's start where it holds one.
    constexpr std::size_t kFel = kHibaMax / 2;
    std::string farok = hibaszoveg.substr(std::max(kFel, hibaszoveg.size() - kFel));
    if (const std::size_t sor_vege = farok.find('\n'); sor_vege != std::string::npos && sor_vege + 1 < farok.size())
      farok.erase(0, sor_vege + 1);
    hibaszoveg.resize(kFel);
    hibaszoveg += '\n';
    hibaszoveg += farok;
  }
  // A client that closed its outputs may still be reading; the end of its input lets it finish
  // before the wait.
  Lezar(be_fd);
  int allapot = 0;
  while (::waitpid(pid, &allapot, 0) < 0 && errno == EINTR) {
    if (megallj != nullptr && *megallj != 0 && !leallitva) {
      eredmeny.megallitva = true;
      leallit();
    }
  }
  if (WIFEXITED(allapot)) eredmeny.kilepes = WEXITSTATUS(allapot);
  if (WIFSIGNALED(allapot)) eredmeny.jelzes = WTERMSIG(allapot);
  return eredmeny;
}
