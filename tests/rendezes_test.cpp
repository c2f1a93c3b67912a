// The key sort of large tables, which is split across the threads, against
// a slow reference, for every thread count and for keys of many shapes;
// when sorting by the ranks of cells applies.
#include "gepezet/rendezes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "gepezet/rang_rendezes.h"
#include "alap/szalak.h"
#include "tabla_helpers.h"

namespace {

using Sorok = std::vector<std::vector<std::string>>;

std::string Kulcs(const std::vector<std::string>& sor) {
  std::string k;
  for (const std::string& c : sor) k += c;
  return k;
}

// The table as Szovegkent() shows it after sorting (stable, by joined key
// in unsigned byte order), and after sorting and keeping of equal rows the
// last one.
std::pair<std::string, std::string> Vart(const std::vector<std::string>& fejlec, const Sorok& sorok) {
  std::vector<std::string> kulcsok;
  for (const auto& sor : sorok) kulcsok.push_back(Kulcs(sor));
  std::vector<std::size_t> sorrend(sorok.size());
  for (std::size_t i = 0; i < sorrend.size(); ++i) sorrend[i] = i;
  std::stable_sort(sorrend.begin(), sorrend.end(), [&](std::size_t x, std::size_t y) {
    return std::lexicographical_compare(kulcsok[x].begin(), kulcsok[x].end(), kulcsok[y].begin(), kulcsok[y].end(),
                                        [](char a, char b) { return static_cast<unsigned char>(a) < static_cast<unsigned char>(b); });
  });
  std::map<std::vector<std::string>, std::size_t> utolso;
  for (std::size_t i = 0; i < sorok.size(); ++i) utolso[sorok[i]] = i;
  auto sor_szoveg = [](const std::vector<std::string>& sor) {
    std::string s;
    for (std::size_t k = 0; k < sor.size(); ++k) s += (k ? "," : "") + sor[k];
    return s + "\n";
  };
  std::string fej = "(" + sor_szoveg(fejlec);
  fej.back() = ')';
  fej += "\n";
  std::string rendezett = fej, normalizalt = fej;
  for (std::size_t i : sorrend) {
    rendezett += sor_szoveg(sorok[i]);
    if (utolso[sorok[i]] == i) normalizalt += sor_szoveg(sorok[i]);
  }
  return {rendezett, normalizalt};
}

// Tables large enough to be split across the threads. Each shape is a way
// for the split to go wrong: keys that share long prefixes (the parts are
// cut deeper into the keys), prefixes longer than the chunked part of the
// sort, rows that are mostly copies of a few, equal keys from rows cut
// differently into cells, many short columns, and a part far larger than
// the others.
struct Alak {
  const char* nev;
  int oszlopok;
  std::function<std::string(std::mt19937&, int)> cella;  // (generator, column)
  bool rangos = false;  // sorted by the ranks of its cells
};

Sorok Keszul(const Alak& alak, std::mt19937& g, int db) {
  Sorok sorok;
  for (int s = 0; s < db; ++s) {
    if (s > 0 && g() % 10 < 3) {  // copies of earlier rows
      sorok.push_back(sorok[g() % sorok.size()]);
      continue;
    }
    std::vector<std::string> sor;
    for (int k = 0; k < alak.oszlopok; ++k) sor.push_back(alak.cella(g, k));
    sorok.push_back(sor);
  }
  return sorok;
}

const std::string kIri = "'http://example.org/resource/entity/item/";  // 41 bytes

const Alak kAlakok[] = {
    {"short cells of varying length", 3,
     [](std::mt19937& g, int) {
       const int hossz = 1 + g() % 4;
       return g() % 2 ? std::to_string(g() % (hossz == 1 ? 10 : hossz == 2 ? 100 : 10000)) : "'k" + std::to_string(g() % 1000);
     }},
    {"long shared prefixes", 3,
     [](std::mt19937& g, int k) {
       return k == 1 ? "'http://example.org/ontology/p" + std::to_string(g() % 20) : kIri + std::to_string(g() % 5000);
     }},
    {"prefixes past the chunked depth", 1,
     [](std::mt19937& g, int) { return std::string(70, 'q') + std::to_string(g() % 3000); }},
    {"a few distinct rows", 2, [](std::mt19937& g, int) { return std::string(1 + g() % 2, 'a'); }},
    {"equal keys cut differently", 2,
     [](std::mt19937& g, int k) { return k == 0 ? std::string("xyz").substr(0, g() % 4) : std::string("xyz").substr(g() % 4); }},
    {"twenty short columns", 20, [](std::mt19937& g, int) { return std::string(g() % 3, static_cast<char>('a' + g() % 2)); }},
    // Prefix-free columns of few distinct cells: sorted by the ranks of
    // their cells (numbers whose first digit gives their length, quoted
    // codes, bytes above 127, a column of one value, an empty column).
    {"prefix-free codes", 4,
     [](std::mt19937& g, int k) {
       if (k == 0) {
         const int hossz = 1 + g() % 3;
         return std::to_string(hossz) + std::to_string(hossz == 1 ? g() % 10 : hossz == 2 ? 10 + g() % 90 : 100 + g() % 900);
       }
       if (k == 1) return "'k" + std::to_string(g() % 300) + "'";
       if (k == 2) return std::string(g() % 2 ? "\xc3\xa9" : "z") + static_cast<char>('a' + g() % 26);
       return std::string("same");
     },
     true},
    {"prefix-free, an empty column", 3,
     [](std::mt19937& g, int k) { return k == 1 ? std::string() : std::string(1, static_cast<char>(g() % 256)); },
     true},
    // Rows of one IRI in the first cell, whose second cells share a long
    // prefix again: the runs are settled past it (friends of friends).
    {"runs of IRI pairs", 2,
     [](std::mt19937& g, int k) {
       return k == 0 ? kIri + std::to_string(g() % 20000) + "'"
                     : kIri + (g() % 2 ? "east/" : "west/") + std::to_string(g() % 40) + "'";
     }},
    // Keys that differ only after up to 180 equal bytes cut anywhere
    // between two cells (so equal keys of rows cut differently), then in an
    // empty cell, in bytes above 127, or nowhere.
    {"long prefixes across cell boundaries", 3,
     [](std::mt19937& g, int k) {
       if (k == 0) return std::string(g() % 91, 'p');
       if (k == 1) return std::string(g() % 91, 'p') + std::string(g() % 2 ? "" : "\x80");
       const char* const tails[] = {"", "\xff", "\x7f", "a", "\x80\x01", "\xff\xff"};
       return std::string(tails[g() % 6]);
     }},
    // Keys that share a long prefix but for a few rows that leave it early,
    // which a sample of rows mostly misses: the prefix it shows is too long,
    // and the chunks are taken again after the one all rows share.
    {"a long shared prefix that a few rows leave early", 2,
     [](std::mt19937& g, int k) {
       if (k == 1) return std::to_string(g() % 10);
       return std::string(g() % 4000 ? "'http://example.org/people/p" : "'http://example.org/a") +
              std::to_string(g() % 100000) + "'";
     }},
    // Keys that part a few at a time, each at a different depth: more chunk
    // passes than a run is given before it is sorted by comparisons.
    {"keys parting one depth at a time", 1,
     [](std::mt19937& g, int) { return std::string(g() % 300, 'a') + "b" + std::to_string(g() % 50); }},
    {"one large part, bytes above 127", 2,
     [](std::mt19937& g, int k) {
       if (k == 0) return std::string(g() % 50 ? "\xc3\xa9t\xc3\xa9" : "\x01");
       return std::string(1, static_cast<char>(g() % 256)) + std::to_string(g() % 100);
     }},
};

class RendezesTest : public ::testing::Test {
 protected:
  void TearDown() override { SzalSzamBeallit(0); }
};

TEST_F(RendezesTest, LargeTablesMatchReferenceOnEveryThreadCount) {
  std::mt19937 g(31337);
  for (const Alak& alak : kAlakok) {
    // An odd count: the split on several threads halves the rows unevenly.
    const Sorok sorok = Keszul(alak, g, static_cast<int>(kParhuzamosSorok) + 5001);
    std::vector<std::string> fejlec;
    for (int k = 0; k < alak.oszlopok; ++k) fejlec.push_back("c" + std::to_string(k));
    const Tabla eredeti = Keszit(fejlec, sorok);
    const auto [rendezett, normalizalt] = Vart(fejlec, sorok);
    SorLista rangos;
    ASSERT_EQ(RangosSorrend(eredeti.Nezet(), true, rangos), alak.rangos) << alak.nev;
    for (const int szalak : {1, 2, 3, 8}) {
      SzalSzamBeallit(szalak);
      Tabla t = eredeti;
      t.Normalizal();
      const std::string kapott = t.Szovegkent();
      ASSERT_TRUE(kapott == normalizalt) << alak.nev << ", " << szalak << " threads, normalised, "
                                         << ElsoElteres(kapott, normalizalt);
      t = eredeti;
      t.Rendez();
      const std::string rendezve = t.Szovegkent();
      ASSERT_TRUE(rendezve == rendezett) << alak.nev << ", " << szalak << " threads, sorted, "
                                         << ElsoElteres(rendezve, rendezett);
    }
  }
}

// Whether the ranks take a table, and when they do, the same order as the
// reference. Tables that they refuse are sorted by keys (shown above).
TEST_F(RendezesTest, RanksApplyToPrefixFreeColumnsOfFewCells) {
  struct Eset {
    const char* nev;
    int oszlopok, sorok;
    std::function<std::string(std::mt19937&, int, int)> cella;  // (generator, column, row)
    bool rangos;
  };
  const Eset esetek[] = {
      {"quoted codes", 2, 9000, [](std::mt19937& g, int, int) { return "'" + std::to_string(g() % 500) + "'"; }, true},
      {"one value per column", 3, 5000, [](std::mt19937&, int k, int) { return std::string(1, 'a' + k); }, true},
      {"a prefix of another cell", 2, 9000,
       [](std::mt19937& g, int k, int) { return k == 0 ? std::string(1 + g() % 2, 'a') : std::string("x"); }, false},
      {"the empty cell beside others", 1, 9000,
       [](std::mt19937& g, int, int) { return g() % 2 ? std::string() : std::string("x"); }, false},
      {"more than one distinct cell per 8 rows", 1, 8000,
       [](std::mt19937&, int, int s) { return "'" + std::to_string(s % 1001) + "'"; }, false},
      {"mostly distinct among the first rows", 1, 200000,
       [](std::mt19937&, int, int s) { return "'" + std::to_string(s < 16384 ? s : 0) + "'"; }, false},
      // Large tables: accepted on many rows of few cells, and refused when
      // the cells beyond the first rows, a few at a time, add up to more
      // than one per 8 rows.
      {"quoted codes over many rows", 2, 200000,
       [](std::mt19937& g, int, int) { return "'" + std::to_string(g() % 500) + "'"; }, true},
      // The later rows of a column in parts side by side: cells that only
      // a later part has, and parts that see the same cells in different
      // orders.
      {"cells that only later rows have", 2, 300000,
       [](std::mt19937& g, int k, int s) {
         return k == 0 ? "'" + std::to_string(s / 1000) + "'" : "'" + std::to_string(g() % 700) + "'";
       },
       true},
      {"more than one distinct cell per 8 rows, a few at a time", 1, 320000,
       [](std::mt19937&, int, int s) { return "'" + std::to_string(s / 7) + "'"; }, false},
      // Ten columns of two cells, one of them nearly everywhere, then
      // three of codes: ranks of 37 bits, whose leading bits most rows
      // share; the threads then sort through the digits on their own.
      {"most rows alike in the first columns", 13, 300000,
       [](std::mt19937& g, int k, int) {
         return k < 10 ? std::string(g() % 100 ? "a" : "b") : "'" + std::to_string(g() % 500) + "'";
       },
       true},
      {"ranks and rows need more than 64 bits", 5, 100000,
       [](std::mt19937& g, int, int) { return "'" + std::to_string(g() % 4000) + "'"; }, false},
  };
  std::mt19937 g(4242);
  for (const Eset& e : esetek) {
    Sorok sorok;
    for (int s = 0; s < e.sorok; ++s) {
      std::vector<std::string> sor;
      for (int k = 0; k < e.oszlopok; ++k) sor.push_back(e.cella(g, k, s));
      sorok.push_back(sor);
    }
    std::vector<std::string> fejlec;
    for (int k = 0; k < e.oszlopok; ++k) fejlec.push_back("c" + std::to_string(k));
    const Tabla t = Keszit(fejlec, sorok);
    const auto [rendezett, normalizalt] = Vart(fejlec, sorok);
    for (const bool normalizal : {false, true}) {
      for (const int szalak : {1, 2, 3}) {
        SzalSzamBeallit(szalak);
        SorLista sorrend;
        ASSERT_EQ(RangosSorrend(t.Nezet(), normalizal, sorrend), e.rangos) << e.nev;
        if (!e.rangos) {
          EXPECT_TRUE(sorrend.empty()) << e.nev;
          continue;
        }
        // The rows in the order given, as Szovegkent() shows a table.
        std::string kapott = "(";
        for (std::size_t k = 0; k < fejlec.size(); ++k) kapott += (k ? "," : "") + fejlec[k];
        kapott += ")\n";
        for (const Sorszam s : sorrend) {
          for (std::size_t k = 0; k < sorok[s].size(); ++k) kapott += (k ? "," : "") + sorok[s][k];
          kapott += "\n";
        }
        const std::string vart = normalizal ? normalizalt : rendezett;
        ASSERT_TRUE(kapott == vart) << e.nev << ", " << szalak << " threads, " << ElsoElteres(kapott, vart);
      }
    }
  }
}

}  // namespace
