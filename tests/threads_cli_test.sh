#!/usr/bin/env bash
# The real binary gives the same result bytes for every thread count
# (KBEVAL_THREADS), on knowledge bases whose tables are sorted across the
# threads and side by side.
#
#   bash tests/threads_cli_test.sh PATH/TO/kbeval
set -u
KBEVAL=$(realpath "${1:?usage: bash tests/threads_cli_test.sh PATH/TO/kbeval}") || exit 2
T=$(mktemp -d) && trap 'rm -rf "$T"' EXIT

# SEED ROWS: rules joining and filtering three tables of ROWS rows, cells of
# varying length, some sharing long prefixes, about a third of the rows
# repeated; then small tables, empty ones and one without columns.
kb() {
  awk -v seed="$1" -v n="$2" 'BEGIN {
    srand(seed)
    iri = "'"'"'http://example.org/resource/entity/item/"
    print "r(X,Z)<-p(X,Y),q(Y,Z)"
    print "s(A,C)<-q(A,B),B<40,t(B,C)"
    print "t(C,A)<-p(A,B),C=B"
    print "u(X)<-p(X,Y),Y>'"'"'k5"
    print ""
    split("p q t", names, " ")
    for (t = 1; t <= 3; t++) {
      print names[t] "(a,b)"
      m = 0
      for (i = 0; i < n; i++) {
        if (m > 0 && rand() < 0.3) { print rows[int(rand() * m)]; continue }
        if (t == 2) row = int(rand() * 30000) "," (rand() < 0.5 ? iri int(rand() * 500) : int(rand() * 100))
        else row = "'"'"'k" int(rand() * 10 ^ int(1 + rand() * 3)) "," int(rand() * 30000)
        rows[m++] = row
        print row
      }
      print ""
    }
    print "v(x,y,z)"; print "1,2,3"; print "1,2,3"; print "0,,9"; print ""
    print "w(a)"; print ""
    print "e()"; print ""; print ""
  }'
}

passed=0 failed=0
for c in "1 70000" "2 300"; do
  set -- $c
  kb "$1" "$2" > "$T/kb$1.kb"
  KBEVAL_THREADS=1 "$KBEVAL" "$T/kb$1.kb" "$T/one.result" || { echo "FAIL seed $1: exit $? with 1 thread"; failed=$((failed + 1)); continue; }
  for threads in 2 3 8 "" 0 abc; do
    if KBEVAL_THREADS=$threads "$KBEVAL" "$T/kb$1.kb" "$T/many.result" && cmp -s "$T/one.result" "$T/many.result"; then
      passed=$((passed + 1))
    else
      echo "FAIL seed $1, KBEVAL_THREADS='$threads': the result differs from one thread's"
      failed=$((failed + 1))
    fi
  done
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
