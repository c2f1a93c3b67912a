// Allapot: the outcome of an operation at the edge of the system (reading
// the knowledge base, writing the result): success, or a message naming the
// thing and the reason, ready for the user.
#ifndef KBEVAL_ALLAPOT_H_
#define KBEVAL_ALLAPOT_H_

#include <string>
#include <utility>

struct Allapot {
  bool rendben = true;
  std::string uzenet;  // empty on success

  static Allapot Jo() { return {}; }
  static Allapot Hiba(std::string szoveg) { return {false, std::move(szoveg)}; }
};

#endif  // KBEVAL_ALLAPOT_H_
