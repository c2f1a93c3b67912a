// Names of temporary files and folders for tests, one set per process: the
// suites of several build trees run side by side on one machine (a
// sanitizer build beside the plain one) do not share them.
#ifndef KBEVAL_TESTS_TEMP_NEV_H_
#define KBEVAL_TESTS_TEMP_NEV_H_

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

// testing::TempDir() / NEVpid VEGZODES, e.g. TempNev("x", ".kb").
inline std::string TempNev(const std::string& nev, const std::string& vegzodes = "") {
  return testing::TempDir() + "/" + nev + "." + std::to_string(::getpid()) + vegzodes;
}

#endif  // KBEVAL_TESTS_TEMP_NEV_H_
