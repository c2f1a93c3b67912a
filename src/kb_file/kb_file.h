// The knowledge-base file: its format, and the two pieces that handle it,
// the reader (kb_olvaso.h) and the writer of the result file (kb_iro.h).
// Whoever reads or writes such files includes this header.
//
// Format (both ways): rule lines up to the first empty line; then table
// blocks, each a header line name(col,...), data lines v,v,... and an empty
// line. A line ends at "\n"; a "\r" directly before it is not part of the
// line. Texts are bytes: nothing is trimmed, quoted or escaped.
//
// Invariants: the reader and the writer share nothing but this format:
// neither includes the other, nor this header.
//
// Ownership and cost: see the two headers.
#ifndef KBEVAL_KB_FILE_H_
#define KBEVAL_KB_FILE_H_

#include "kb_file/kb_iro.h"
#include "kb_file/kb_olvaso.h"

#endif  // KBEVAL_KB_FILE_H_
