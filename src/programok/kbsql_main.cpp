// kbsql: the knowledge base as SQL, and evaluated by an SQL engine.
//
//   kbsql --dialect postgres|duckdb [--data DIR] KB
//       prints the script: the tables created and loaded from files it
//       names (in DIR, default kbsql-data; with --data it writes them), each
//       rule once, in file order, and every table's result, sorted and
//       free of duplicate rows as kbeval leaves it.
//   kbsql --engine postgres[:CONNINFO]|duckdb[:DBFILE]|clickhouse[:HOST:PORT] [--cluster NAME] [--keep] [--explain]
//         [--progress] KB RESULT
//       runs that script through the engine's client program (psql; duckdb
//       or the program that KBSQL_DUCKDB names) and writes RESULT as
//       `kbeval KB RESULT` would, the same bytes, replaced the same way.
//
// The run, each phase to its end before the next:
//   (1) read the knowledge base into the stores, as kbeval does;
//   (2) work out the script from the rules' plans (sql/szkript.h);
//   (3) run it through the client: tables in, rules, results out, in a
//       schema of its own with a generated name, which nothing outlives
//       unless --keep asks (a transaction rolled back, or a database in a
//       temporary folder that is removed);
//   (4) write RESULT as kbeval does: the stored rules, then the results'
//       rows, which the engine sorted and freed of duplicates, as text.
// Exit status: 0 after a complete run; 1 for a wrong command line (the
// usage on standard error); 2 when the knowledge base cannot be read, the
// engine fails (its own message in the line), the result cannot be written
// or memory runs out (one line on standard error, RESULT untouched). A run
// stopped by a signal stops the client, leaves nothing of its own behind
// and ends by that signal.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <memory>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "alap/haladas.h"
#include "cella/cella.h"
#include "kb_file/kb_file.h"
#include "sql/kliens.h"
#include "sql/nyelvjaras.h"
#include "sql/szkript.h"
#include "tabla/store.h"

namespace {

const char kHasznalat[] =
    "Hasznalat: kbsql --dialect postgres|duckdb|clickhouse [--data DIR] KB\n"
    "           kbsql --engine postgres[:CONNINFO]|duckdb[:DBFILE]|clickhouse[:HOST:PORT] [--cluster NAME] [--keep] [--explain] [--progress] KB RESULT\n";

struct Parancs {
  std::string nyelvjaras;  // --dialect
  std::string motor;       // --engine: the engine's name
  std::string motor_arg;   // what follows its ':'
  bool van_motor_arg = false;
  std::string adat;        // --data
  std::string klaszter;    // --cluster
  bool megtart = false, magyaraz = false, halad = false;
  std::vector<std::string> fajlok;
};

bool Vezerlo_e(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

bool Ertelmez(int argc, char** argv, Parancs& p) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto ertek = [&](std::string& hova) {
      if (i + 1 >= argc) return false;
      hova = argv[++i];
      return true;
    };
    if (a == "--dialect") {
      if (!ertek(p.nyelvjaras)) return false;
    } else if (a == "--engine") {
      std::string e;
      if (!ertek(e)) return false;
      const std::size_t kettospont = e.find(':');
      p.motor = e.substr(0, kettospont);
      if (kettospont != std::string::npos) {
        p.motor_arg = e.substr(kettospont + 1);
        p.van_motor_arg = true;
      }
    } else if (a == "--data") {
      if (!ertek(p.adat)) return false;
    } else if (a == "--cluster") {
      if (!ertek(p.klaszter) || p.klaszter.empty() || Vezerlo_e(p.klaszter) ||
          p.klaszter.find('\'') != std::string::npos)
        return false;
    } else if (a == "--keep") {
      p.megtart = true;
    } else if (a == "--explain") {
      p.magyaraz = true;
    } else if (a == "--progress") {
      p.halad = true;
    } else if (a == "--") {
      for (++i; i < argc; ++i) p.fajlok.push_back(argv[i]);
    } else if (a.size() > 1 && a[0] == '-') {
      return false;
    } else {
      p.fajlok.push_back(a);
    }
  }
  if (p.nyelvjaras.empty() == p.motor.empty()) return false;
  if (!p.klaszter.empty() && p.motor != "clickhouse") return false;
  if (!p.nyelvjaras.empty())
    return p.fajlok.size() == 1 && !p.megtart && !p.magyaraz && !p.halad && NyelvjarasKeres(p.nyelvjaras) != nullptr;
  return p.fajlok.size() >= 2 && p.fajlok.size() % 2 == 0 && p.adat.empty() && NyelvjarasKeres(p.motor) != nullptr;
}

// A name no other run picks: kbsql_ and 16 random hex digits.
std::string VeletlenSema() {
  std::random_device r;
  const unsigned long long szam = (static_cast<unsigned long long>(r()) << 32) ^ r();
  char puffer[32];
  std::snprintf(puffer, sizeof puffer, "kbsql_%016llx", szam);
  return puffer;
}

// Writes the rows of stored table `i` to its data file.
Allapot AdatFajlIr(const Nyelvjaras& ny, const SzkriptBeallitas& beallitas, int i) {
  const std::string nev = AdatFajl(ny, beallitas, i);
  std::ofstream f(nev, std::ios::binary | std::ios::trunc);
  AdatIro iro(ny, i);
  std::string darab;
  for (bool van = true; van && f;) {
    darab.clear();
    const std::size_t elotte = iro.Sorok();
    van = iro.Kovetkezo(darab, 1 << 20);
    HaladasKuldott(iro.Sorok() - elotte);
    f.write(darab.data(), static_cast<std::streamsize>(darab.size()));
  }
  f.close();
  if (!f) return Allapot::Hiba("Az adatfajl nem irhato: " + nev + " (" + std::strerror(errno) + ")");
  return Allapot::Jo();
}

int NyelvjarasKiir(const Parancs& p) {
  const std::unique_ptr<Nyelvjaras> ny = NyelvjarasKeres(p.nyelvjaras);
  SzkriptBeallitas beallitas;
  beallitas.mappa = p.adat.empty() ? "kbsql-data" : p.adat;
  if (Vezerlo_e(beallitas.mappa)) {
    std::fputs(kHasznalat, stderr);
    return 1;
  }
  const Allapot olvasas = TudasbazisBeolvas(p.fajlok[0]);
  if (!olvasas.rendben) {
    std::fprintf(stderr, "%s\n", olvasas.uzenet.c_str());
    return 2;
  }
  const SqlSzkript szkript = SzkriptKeszit(*ny, beallitas);
  if (!p.adat.empty()) {
    std::error_code hiba;
    std::filesystem::create_directories(beallitas.mappa, hiba);
    for (const SzkriptLepes& l : szkript.lepesek) {
      if (l.fajta != SzkriptLepes::kBetoltes) continue;
      const Allapot iras = AdatFajlIr(*ny, beallitas, l.tabla);
      if (!iras.rendben) {
        std::fprintf(stderr, "%s\n", iras.uzenet.c_str());
        return 2;
      }
    }
  }
  for (const SzkriptLepes& l : szkript.lepesek) std::fputs((l.sql + "\n").c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 2;
}

// The stopping signal that came during the engine's run, or 0.
volatile std::sig_atomic_t megallito_jelzes = 0;

extern "C" void MotorJelzesKezelo(int jelzes) { megallito_jelzes = jelzes; }

extern "C" void IrasJelzesKezelo(int jelzes) {
  if (IrasJelzesHalaszt(jelzes)) return;
  JelzessalLeall(jelzes);
}

// Handles the stopping signals with `kezelo`, except those that were not at
// their default action when the run began (they stay as they were).
void JelzesekKezel(void (*kezelo)(int), std::vector<int>& kezelt) {
  const sigset_t& jelzesek = MegallitoJelzesek();
  struct sigaction uj = {};
  uj.sa_handler = kezelo;
  uj.sa_mask = jelzesek;
  if (kezelt.empty()) {
    for (int jelzes = 1; jelzes < NSIG; ++jelzes) {
      if (sigismember(&jelzesek, jelzes) != 1) continue;
      struct sigaction regi;
      if (::sigaction(jelzes, nullptr, &regi) != 0) continue;
      if ((regi.sa_flags & SA_SIGINFO) != 0 || regi.sa_handler != SIG_DFL) continue;
      kezelt.push_back(jelzes);
    }
  }
  for (int jelzes : kezelt) ::sigaction(jelzes, &uj, nullptr);
}

// The first line of the engine's message that says what failed.
std::string MotorUzenet(const std::string& hibakimenet) {
  // clickhouse-client echoes a failed statement whole ("Error on processing
  // query: INSERT ... VALUES" and megabytes of rows) before the error
  // itself: that line is the answer only when nothing follows it.
  constexpr std::string_view kVisszhang = "Error on processing query: ";
  constexpr std::size_t kVisszhangHossz = 200;
  std::string elso;
  std::size_t eleje = 0;
  while (eleje < hibakimenet.size()) {
    std::size_t veg = hibakimenet.find('\n', eleje);
    if (veg == std::string::npos) veg = hibakimenet.size();
    std::string sor = hibakimenet.substr(eleje, veg - eleje);
    eleje = veg + 1;
    if (sor.rfind(kVisszhang, 0) == 0) {
      if (sor.size() > kVisszhangHossz) sor = sor.substr(0, kVisszhangHossz) + "...";
      if (elso.empty()) elso = sor;
      continue;
    }
    if (elso.empty() && !sor.empty()) elso = sor;
    if (sor.find("ERROR") != std::string::npos || sor.find("Error") != std::string::npos) return sor;
    // ClickHouse: "Code: 60. DB::Exception: Received from ...: DB::Exception: Table ... doesn't exist.",
    // or, from a client whose statement failed midway, "Code: 210, e.displayText() =
    // DB::NetException: Connection reset by peer, ..., e.what() = DB::NetException".
    if (const std::size_t hol = sor.rfind("Exception: "); hol != std::string::npos) {
      std::string ki = sor.substr(hol + 11);
      if (const std::size_t mi = ki.find(", e.what() = "); mi != std::string::npos) ki.resize(mi);
      if (const std::size_t kod = sor.find("Code: "); kod != std::string::npos) {
        const std::size_t jegyek = sor.find_first_not_of("0123456789", kod + 6);
        ki = sor.substr(kod, (jegyek == std::string::npos ? sor.size() : jegyek) - kod) + ". " + ki;
      }
      return ki;
    }
  }
  return elso;
}

class Mappa {
 public:
  ~Mappa() { Torol(); }
  bool Letrehoz() {
    const char* tmp = std::getenv("TMPDIR");
    std::string minta = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kbsql-XXXXXX";
    if (::mkdtemp(minta.data()) == nullptr) return false;
    ut_ = minta;
    return true;
  }
  void Torol() {
    if (ut_.empty() || megtart_) return;
    std::error_code hiba;
    std::filesystem::remove_all(ut_, hiba);
    ut_.clear();
  }
  void Megtart() { megtart_ = true; }
  const std::string& Ut() const { return ut_; }

 private:
  std::string ut_;
  bool megtart_ = false;
};

int Hiba(HaladasKijelzo& haladas, const std::string& uzenet) {
  haladas.Leallit();
  std::fprintf(stderr, "%s\n", uzenet.c_str());
  return 2;
}

// One knowledge base of a run and where its result goes.
struct Munka {
  std::string tudasbazis, eredmeny;
  SzkriptBeallitas beallitas;
  std::vector<std::string> sorok;  // its result lines, when several share the client
};

// Reads knowledge base `m` into the emptied stores and works out its script.
Allapot Elokeszit(const Nyelvjaras& ny, const Munka& m, SqlSzkript& szkript) {
  TarakUrit();
  const Allapot olvasas = TudasbazisBeolvas(m.tudasbazis);
  if (!olvasas.rendben) return olvasas;
  szkript = SzkriptKeszit(ny, m.beallitas);
  return Allapot::Jo();
}

// Runs `sql` through a client of its own, keeping its output lines in
// `sorok` when given.
KliensEredmeny EgyszerFuttat(const std::vector<std::string>& argv, const std::string& sql,
                             std::vector<std::string>* sorok, const volatile std::sig_atomic_t* megallj) {
  return KliensFuttat(
      argv,
      [&](std::string& ki) {
        ki += sql;
        return false;
      },
      [&](std::string_view sor) {
        if (sorok != nullptr) sorok->emplace_back(sor);
        return true;
      },
      megallj);
}

// What a client that failed says, on one line.
std::string KliensHiba(const KliensEredmeny& futas) {
  std::string uzenet = MotorUzenet(futas.hibakimenet);
  if (uzenet.empty())
    uzenet = futas.jelzes != 0 ? "ended by signal " + std::to_string(futas.jelzes)
                               : "exit status " + std::to_string(futas.kilepes);
  return uzenet;
}

// A cluster run's start: the servers of cluster p.klaszter (every replica
// of every shard, as the client's server lists them in system.clusters)
// into `szerverek`, and on each the schema and tables of every knowledge
// base of the run.
Allapot KlaszterNyit(const Nyelvjaras& ny, const Parancs& p, const std::vector<std::string>& argv,
                     std::vector<Munka>& munkak, std::vector<std::vector<std::string>>& szerverek) {
  const std::string motor = ny.Nev();
  std::vector<std::string> sorok;
  const KliensEredmeny lista = EgyszerFuttat(
      argv,
      "SELECT host_address, port FROM system.clusters WHERE cluster = " + IdezettSzoveg(p.klaszter) +
          " ORDER BY shard_num, replica_num FORMAT TabSeparated;\n",
      &sorok, &megallito_jelzes);
  if (!lista.elindult)
    return Allapot::Hiba("A(z) " + motor + " kliense nem indithato: " + argv[0] + " (" + lista.inditas_hiba + ")");
  if (lista.kilepes != 0 || lista.jelzes != 0)
    return Allapot::Hiba("A(z) " + motor + " motor hibat jelzett: " + KliensHiba(lista));
  if (sorok.empty()) return Allapot::Hiba("A(z) " + p.klaszter + " klaszter nincs a szerver beallitasai kozott");
  szerverek.clear();
  for (const std::string& sor : sorok) {
    const std::size_t tab = sor.find('\t');
    const std::string cim = sor.substr(0, tab) + ":" + (tab == std::string::npos ? "" : sor.substr(tab + 1));
    szerverek.push_back(ny.KliensParancs(&cim, ""));
  }
  std::string sql;
  for (const Munka& m : munkak) {
    SqlSzkript szkript;
    const Allapot allapot = Elokeszit(ny, m, szkript);
    if (!allapot.rendben) return allapot;
    for (const SzkriptLepes& l : szkript.lepesek)
      if (l.mindenhol) sql += l.sql;
  }
  if (p.magyaraz) std::fputs(("-- on every server of cluster " + p.klaszter + ":\n" + sql).c_str(), stderr);
  for (const std::vector<std::string>& szerver : szerverek) {
    const KliensEredmeny futas = EgyszerFuttat(szerver, sql, nullptr, &megallito_jelzes);
    if (megallito_jelzes != 0) break;
    if (!futas.elindult || futas.kilepes != 0 || futas.jelzes != 0)
      return Allapot::Hiba("A(z) " + motor + " motor hibat jelzett: " + KliensHiba(futas));
  }
  return Allapot::Jo();
}

int MotorFuttat(const Parancs& p) {
  const std::unique_ptr<Nyelvjaras> ny =
      p.klaszter.empty() ? NyelvjarasKeres(p.motor) : ClickhouseNyelvjaras(p.klaszter);
  const std::string motor = ny->Nev();
  std::vector<int> kezelt;
  JelzesekKezel(MotorJelzesKezelo, kezelt);
  HaladasProgram("kbsql");
  HaladasKijelzo haladas(STDERR_FILENO, p.halad && HaladasKell_e(STDERR_FILENO), HaladasKesleltetes());
  Mappa mappa;
  if (ny->MappaKell_e()) {
    if (!mappa.Letrehoz())
      return Hiba(haladas, std::string("Nem keszitheto ideiglenes mappa: ") + std::strerror(errno));
    if (Vezerlo_e(mappa.Ut())) return Hiba(haladas, "Az ideiglenes mappa neve nem hasznalhato: " + mappa.Ut());
    if (p.megtart && !p.van_motor_arg) mappa.Megtart();
  }
  // Several pairs share one client, each in a schema and folder of its own.
  std::vector<Munka> munkak;
  const std::string sema = VeletlenSema();
  for (std::size_t i = 0; i + 1 < p.fajlok.size(); i += 2) {
    Munka m;
    m.tudasbazis = p.fajlok[i];
    m.eredmeny = p.fajlok[i + 1];
    m.beallitas.sema = p.fajlok.size() == 2 ? sema : sema + "_" + std::to_string(i / 2);
    m.beallitas.megtart = p.megtart;
    // A database of its own in the folder needs no transaction: removing
    // the folder removes everything. A given one gets a transaction.
    m.beallitas.tranzakcio = !ny->MappaKell_e() || p.van_motor_arg;
    if (ny->MappaKell_e()) {
      m.beallitas.mappa = mappa.Ut() + "/k" + std::to_string(i / 2);
      std::filesystem::create_directory(m.beallitas.mappa);
    }
    munkak.push_back(std::move(m));
  }
  const bool egyedul = munkak.size() == 1;
  // A database to keep, where none was given, is a file in the kept folder.
  const std::string sajat_db = mappa.Ut() + "/kb.duckdb";
  const std::string* motor_arg = p.van_motor_arg ? &p.motor_arg : nullptr;
  if (motor_arg == nullptr && p.megtart && ny->MappaKell_e()) motor_arg = &sajat_db;
  const std::vector<std::string> argv = ny->KliensParancs(motor_arg, mappa.Ut());

  // An engine without transactions keeps what a run made until it is
  // dropped: after a failure or a signal every server the run used drops
  // the run's schemas (on a cluster also after success: each server holds
  // its own part).
  std::vector<std::vector<std::string>> szerverek = {argv};
  const auto takarit = [&] {
    std::string sql;
    for (const Munka& m : munkak) sql += ny->Takaritas(m.beallitas.sema);
    if (sql.empty()) return;
    for (const std::vector<std::string>& szerver : szerverek) EgyszerFuttat(szerver, sql, nullptr, nullptr);
  };
  if (!p.klaszter.empty()) {
    const Allapot klaszter = KlaszterNyit(*ny, p, argv, munkak, szerverek);
    if (megallito_jelzes != 0) {
      takarit();
      JelzessalLeall(megallito_jelzes);
    }
    if (!klaszter.rendben) {
      takarit();
      return Hiba(haladas, klaszter.uzenet);
    }
  }

  // The input: each knowledge base read and its steps in order, the rows of
  // each load after it when they travel in the script.
  SqlSzkript szkript;
  std::size_t munka = 0, lepes = 0;
  bool elso = true;
  // The progress line follows the step the engine is at. An engine that
  // echoes a mark (Jelzo) says so itself, before each step; otherwise the
  // step last sent stands for it.
  const bool jelekkel = p.halad && munkak.size() == 1 && !ny->Jelzo("x").empty();
  const std::string lepes_jel = "kbsql-lepes ";
  const auto lepes_fazis = [&](const SzkriptLepes& l) {
    if (l.szabaly >= 0) {
      HaladasSzabaly(l.szabaly + 1, szkript.szabalyok);
      HaladasFazis(Fazis::kSzabalyok);
    } else if (l.fajta == SzkriptLepes::kKiadas) {
      HaladasFazis(Fazis::kNormalizalas);
    } else if (l.fajta == SzkriptLepes::kBetoltes) {
      HaladasFazis(Fazis::kKuldes);
    }
  };
  // With one knowledge base whose results lie in files, the engine marks each
  // result as done, and its file is read while the engine goes on.
  const bool kesz_jelekkel = munkak.size() == 1 && !ny->KimenetenEredmeny_e() && !ny->Jelzo("x").empty();
  const std::string kesz_jel = "kbsql-kesz ";
  std::vector<bool> beolvasott;
  std::string bemenet_hiba;
  std::unique_ptr<AdatIro> adat;
  int adat_tabla = -1;
  const KliensBemenet bemenet = [&](std::string& ki) {
    if (adat) {
      const std::size_t elotte = adat->Sorok();
      const bool van = adat->Kovetkezo(ki, 1 << 20);
      HaladasKuldott(adat->Sorok() - elotte);
      if (!van) {
        adat.reset();
        ki += ny->AdatVege(TablaAzonosito(munkak[munka].beallitas, adat_tabla));
      }
      return true;
    }
    if (elso || lepes >= szkript.lepesek.size()) {
      if (!elso) ++munka;
      elso = false;
      lepes = 0;
      if (munka >= munkak.size()) return false;
      HaladasFazis(Fazis::kOlvasas);
      Allapot allapot = Elokeszit(*ny, munkak[munka], szkript);
      if (allapot.rendben) {
        // The stored tables' rows go to the engine: in files it loads, or
        // in the script after their statements.
        std::uint64_t kuldendo = 0;
        for (int t = 0; t < tabla_szam; ++t) kuldendo += tabla[t].AdatSorok();
        HaladasKuldendo(kuldendo);
        HaladasFazis(Fazis::kKuldes);
      }
      if (!allapot.rendben) {
        bemenet_hiba = allapot.uzenet;
        return false;
      }
      ki += ny->Jelzo("kbsql-kb " + std::to_string(munka));
    }
    if (jelekkel) ki += ny->Jelzo(lepes_jel + std::to_string(lepes));
    const SzkriptLepes& l = szkript.lepesek[lepes++];
    // On a cluster every server made these already.
    if (l.mindenhol && !p.klaszter.empty()) return true;
    if (!jelekkel) lepes_fazis(l);
    // A table's data file is written just before the statement that loads
    // it, while the engine works on the statements before.
    if (l.fajta == SzkriptLepes::kBetoltes && !ny->SzkriptbenAdat_e()) {
      const Allapot iras = AdatFajlIr(*ny, munkak[munka].beallitas, l.tabla);
      if (!iras.rendben) {
        bemenet_hiba = iras.uzenet;
        return false;
      }
    }
    ki += l.sql;
    if (l.fajta == SzkriptLepes::kKiadas && kesz_jelekkel) ki += ny->Jelzo(kesz_jel + std::to_string(l.tabla));
    const bool sorok_utana = l.fajta == SzkriptLepes::kBetoltes && ny->SzkriptbenAdat_e();
    if (p.magyaraz) std::fputs((l.sql + (sorok_utana ? "-- (the rows)\n" + ny->AdatVege(TablaAzonosito(munkak[munka].beallitas, l.tabla)) : "")).c_str(), stderr);
    if (sorok_utana) {
      adat = std::make_unique<AdatIro>(*ny, l.tabla, ny->AdatFolytat(TablaAzonosito(munkak[munka].beallitas, l.tabla)));
      adat_tabla = l.tabla;
    }
    return true;
  };
  // The output: with one knowledge base its lines go straight into the
  // stores; with several each one's are kept until the client is done.
  std::unique_ptr<Kimenet> kimenet;
  std::string kimenet_hiba;
  std::size_t kimeneti_munka = 0;
  const std::string jel = "kbsql-kb ";
  // Reads table `index`'s result file into `kimenet`; false with
  // `kimenet_hiba` set when it is missing or holds what no result does.
  bool fajl_hianyzik = false;
  std::vector<char> puffer;  // the block a result file is read in
  const auto eredmeny_olvas = [&](const Munka& m, int index) {
    const std::string nev = KimenetFajl(*ny, m.beallitas, index);
    const int fd = ::open(nev.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      fajl_hianyzik = true;
      kimenet_hiba = nev;
      return false;
    }
    if (!kimenet) kimenet = std::make_unique<Kimenet>(*ny, szkript);
    puffer.resize(std::size_t{1} << 20);
    std::string maradek;
    bool jo = true;
    for (;;) {
      const ssize_t n = ::read(fd, puffer.data(), puffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        kimenet_hiba = nev + ": " + std::strerror(errno);
        jo = false;
        break;
      }
      HaladasFogadott(static_cast<std::uint64_t>(n));
      if (!kimenet->Sorok(std::string_view(puffer.data(), static_cast<std::size_t>(n)), maradek, n == 0, kimenet_hiba,
                          index)) {
        jo = false;
        break;
      }
      if (n == 0) break;
    }
    ::close(fd);
    return jo;
  };
  const auto eredmeny_hiba = [&] {
    return "A(z) " + motor + (fajl_hianyzik ? " motor nem adta az eredmenyt: " : " motor valasza hibas: ") + kimenet_hiba;
  };
  const KliensKimenet sorok = [&](std::string_view sor) {
    if (kesz_jelekkel && sor.substr(0, kesz_jel.size()) == kesz_jel) {
      const int index = static_cast<int>(std::strtol(std::string(sor.substr(kesz_jel.size())).c_str(), nullptr, 10));
      HaladasFazis(Fazis::kFogadas);
      if (index < 0 || !eredmeny_olvas(munkak[0], index)) return false;
      if (static_cast<std::size_t>(index) >= beolvasott.size()) beolvasott.resize(index + 1);
      beolvasott[index] = true;
      return true;
    }
    if (jelekkel && sor.substr(0, lepes_jel.size()) == lepes_jel) {
      const std::size_t i = std::strtoul(std::string(sor.substr(lepes_jel.size())).c_str(), nullptr, 10);
      if (i < szkript.lepesek.size()) lepes_fazis(szkript.lepesek[i]);
      return true;
    }
    if (!ny->KimenetenEredmeny_e()) return true;
    HaladasFazis(Fazis::kFogadas);
    HaladasFogadott(sor.size() + 1);
    if (sor.substr(0, jel.size()) == jel) {
      kimeneti_munka = std::strtoul(std::string(sor.substr(jel.size())).c_str(), nullptr, 10);
      return kimeneti_munka < munkak.size();
    }
    if (!egyedul) {
      munkak[kimeneti_munka].sorok.emplace_back(sor);
      return true;
    }
    if (!kimenet) kimenet = std::make_unique<Kimenet>(*ny, szkript);
    return kimenet->Sor(sor, kimenet_hiba);
  };
  // A client that stops reading must not end this process by SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  const KliensEredmeny futas = KliensFuttat(argv, bemenet, sorok, &megallito_jelzes);
  const bool rendben = megallito_jelzes == 0 && bemenet_hiba.empty() && futas.elindult && futas.kilepes == 0 &&
                       futas.jelzes == 0 && !futas.kimenet_hiba;
  if (futas.elindult && (!rendben || (!p.klaszter.empty() && !p.megtart))) takarit();
  if (megallito_jelzes != 0) {
    mappa.Torol();
    JelzessalLeall(megallito_jelzes);
  }
  if (!bemenet_hiba.empty()) return Hiba(haladas, bemenet_hiba);
  if (!futas.elindult)
    return Hiba(haladas, "A(z) " + motor + " kliense nem indithato: " + argv[0] + " (" + futas.inditas_hiba + ")");
  // Output kbsql refused stops the client (by SIGINT): that is the failure
  // to report, not the client's end.
  if (futas.kimenet_hiba) return Hiba(haladas, eredmeny_hiba());
  if (futas.kilepes != 0 || futas.jelzes != 0)
    return Hiba(haladas, "A(z) " + motor + " motor hibat jelzett: " + KliensHiba(futas));

  // Writing is kbeval's: the same replacement, the same handling of signals.
  std::signal(SIGPIPE, SIG_DFL);
  JelzesekKezel(IrasJelzesKezelo, kezelt);
  if (megallito_jelzes != 0) JelzessalLeall(megallito_jelzes);
  for (Munka& m : munkak) {
    if (!egyedul) {
      // The stores hold the last knowledge base: read this one again.
      const Allapot allapot = Elokeszit(*ny, m, szkript);
      if (!allapot.rendben) return Hiba(haladas, allapot.uzenet);
      kimenet = std::make_unique<Kimenet>(*ny, szkript);
      for (const std::string& sor : m.sorok)
        if (!kimenet->Sor(sor, kimenet_hiba)) return Hiba(haladas, "A(z) " + motor + " motor valasza hibas: " + kimenet_hiba);
      m.sorok.clear();
    }
    if (!kimenet) kimenet = std::make_unique<Kimenet>(*ny, szkript);
    if (!ny->KimenetenEredmeny_e()) {
      // The results lie in files.
      for (const SzkriptLepes& l : szkript.lepesek) {
        if (l.fajta != SzkriptLepes::kKiadas) continue;
        if (static_cast<std::size_t>(l.tabla) < beolvasott.size() && beolvasott[l.tabla]) continue;
        HaladasFazis(Fazis::kFogadas);
        if (!eredmeny_olvas(m, l.tabla)) return Hiba(haladas, eredmeny_hiba());
      }
    }
    HaladasFazis(Fazis::kIras);
    const Allapot iras = Kiir(m.eredmeny, kimenet->Szoveg());
    kimenet.reset();
    if (!iras.rendben) {
      const int kod = Hiba(haladas, iras.uzenet);
      if (const int jelzes = HalasztottJelzes(); jelzes != 0) JelzessalLeall(jelzes);
      return kod;
    }
  }
  if (p.megtart && !p.van_motor_arg && !mappa.Ut().empty())
    std::fprintf(stderr, "kbsql: the database stays in %s\n", mappa.Ut().c_str());
  mappa.Torol();
  haladas.Leallit();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Parancs p;
  if (!Ertelmez(argc, argv, p)) {
    std::fputs(kHasznalat, stderr);
    return 1;
  }
  const Allapot gep = GepEllenoriz();
  if (!gep.rendben) {
    std::fprintf(stderr, "%s\n", gep.uzenet.c_str());
    return 2;
  }
  try {
    return p.nyelvjaras.empty() ? MotorFuttat(p) : NyelvjarasKiir(p);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "Elfogyott a memoria, az eredmeny nem keszult el\n");
    return 2;
  } catch (const std::length_error&) {
    std::fprintf(stderr, "Elfogyott a memoria, az eredmeny nem keszult el\n");
    return 2;
  }
}
