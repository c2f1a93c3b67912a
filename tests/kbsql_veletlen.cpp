// Writes random knowledge bases for the differential test of kbsql against
// kbeval: those of the project's generator (veletlen_kb.h), with some data
// cells swapped for the texts where engines are most likely to differ: NUL
// and bytes that are not UTF-8, separators of the engines' transfer formats,
// numbers with white space and signs, and numbers beyond 32 bits.
//
//   kbsql_veletlen SEED COUNT DIR    writes DIR/r<SEED>_<i>.kb, i < COUNT
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "veletlen_kb.h"

namespace {

std::string Kever(const std::string& kb, std::mt19937& g) {
  static const std::vector<std::string> kKulonlegesek = {
      std::string("\0", 1), std::string("a\0b", 3), "\xff", "\x80\xfe", "\t", "a\tb", "\\", "\\x41", "\\N",
      " 12", "\t-3", "-5", "+7", "- 5", "99999999999", "-99999999999", "2147483648", "2147483647",
      "-2147483649", "000000000000000000003", "'", "\"", "|", "\xc3\xa9", "\x1b", "\r"};
  std::string ki;
  bool tablak = false;
  std::size_t eleje = 0;
  while (eleje < kb.size()) {
    std::size_t veg = kb.find('\n', eleje);
    if (veg == std::string::npos) veg = kb.size();
    std::string sor = kb.substr(eleje, veg - eleje);
    eleje = veg + 1;
    // Data lines: in the tables section, not a header (no parenthesis).
    if (tablak && !sor.empty() && sor.find('(') == std::string::npos) {
      std::string uj, cella;
      for (std::size_t i = 0; i <= sor.size(); ++i) {
        if (i == sor.size() || sor[i] == ',') {
          uj += g() % 6 == 0 ? kKulonlegesek[g() % kKulonlegesek.size()] : cella;
          if (i < sor.size()) uj += ',';
          cella.clear();
        } else {
          cella += sor[i];
        }
      }
      // A cell that ends a line in "\r" would be taken for a line end's.
      if (!uj.empty() && uj.back() == '\r') uj += 'x';
      sor = uj;
    }
    if (sor.empty()) tablak = true;
    ki += sor + "\n";
  }
  return ki;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: kbsql_veletlen SEED COUNT DIR\n";
    return 2;
  }
  const unsigned mag = static_cast<unsigned>(std::stoul(argv[1]));
  const int db = std::stoi(argv[2]);
  std::mt19937 g(mag);
  for (int i = 0; i < db; ++i) {
    const std::string kb = Kever(VeletlenTudasbazis(g), g);
    std::ofstream f(std::string(argv[3]) + "/r" + std::to_string(mag) + "_" + std::to_string(i) + ".kb",
                    std::ios::binary);
    f << kb;
    if (!f) return 1;
  }
  return 0;
}
