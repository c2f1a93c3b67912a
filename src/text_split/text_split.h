// Cutting rule lines, bodies, atoms, header lines and data lines into pieces,
// classifying terms, and the decimal-integer conversion every numeric test
// uses. All of them work on bytes: nothing is trimmed, nothing keeps state.
//
// The popping functions (TorzsSzet, Szetvag) move the first piece of the
// in-out text to the output and drop the delimiter that ended it; a text
// without a delimiter is popped whole and leaves the in-out text empty.
#ifndef KBEVAL_TEXT_SPLIT_H_
#define KBEVAL_TEXT_SPLIT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Splits a rule line at its first "<-" into head and body. A line without
// "<-" is all head.
void SzabalySzet(std::string sor, std::string& fej, std::string& torzs);

// Pops the first atom of a body: up to the first "," outside parentheses.
// The nesting counter is not clamped: after a surplus ")" no comma splits.
void TorzsSzet(std::string& torzs, std::string& atom);

// Pops the first token of a text: up to the first ",", "(" or ")".
void Szetvag(std::string& szoveg, std::string& elso);

// The terms of a relation atom name(t0,t1,...): the tokens after the name,
// up to the first empty one.
std::vector<std::string> AtomTagok(std::string atom);

// Splits an atom at the first of "=", "<", ">": the operator is that one
// character (or empty when there is none), the right side everything after.
void OperatortKi(std::string atom, std::string& bal, std::string& op,
                 std::string& jobb);

// True when the term is a variable: it does not begin with an apostrophe,
// converts to 0 and is not exactly "0".
bool Valtozo_e(std::string tag);

// The decimal-integer conversion: leading white space, one optional sign,
// the longest run of digits; 0 without digits. Saturates at the limits of
// the 32-bit signed range instead of wrapping.
std::int32_t Szamertek(std::string_view szoveg);

// True for the numeric form of constants used by filters: converts to
// non-zero, or is exactly "0".
bool Szam_e(std::string_view szoveg);

// True when binding takes a relation atom's term as a constant: it begins
// with an apostrophe, converts to a number above zero, or is exactly "0".
// Not Valtozo_e: a negative number such as -3 names a column here.
// REQUIRES: a term that is not empty.
bool KotesKonstans_e(std::string_view tag);

// True when a comparison with the literal `jobb` compares numbers: it does
// not begin with an apostrophe and Szam_e holds; otherwise it compares text.
bool SzamSzerint_e(std::string_view jobb);

// Delimiters of Szetvag, as a predicate usable on raw bytes.
inline bool Hatarolo_e(char c) { return c == ',' || c == '(' || c == ')'; }

#endif  // KBEVAL_TEXT_SPLIT_H_
