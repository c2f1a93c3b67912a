#!/usr/bin/env bash
# Builds the Debian package in a Release build whose programs are linked
# dynamically (as Debian wants), checks it with lintian (any error or
# warning fails), checks what it holds, its version and what it depends
# on, unpacks it into a temporary folder and runs the packaged kbeval on
# every example, comparing each result with the expected one.
#
#   bash tools/package-test.sh [BUILD_DIR [CMAKE_OPTION...]]   # default: build-release
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKB_WERROR=ON -DKB_TESTS=OFF -DKB_STATIC=OFF "${@:2}" >/dev/null
cmake --build "$build" -j2
rm -f "$build"/kbeval_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/kbeval_*.deb)
deb=${debs[0]}
echo "package: $deb"
dpkg-deb --field "$deb" Package Version Architecture Depends

T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
dpkg-deb -x "$deb" "$T/root"
failed=0 passed=0
check() {  # DESCRIPTION COMMAND...: one line, PASS or FAIL
  if "${@:2}" >"$T/why" 2>&1; then
    echo "PASS $1"
    passed=$((passed + 1))
  else
    echo "FAIL $1: $(head -c 300 "$T/why")"
    failed=$((failed + 1))
  fi
}

# Debian's own checks: no error and no warning (information tags are
# shown, not counted).
lintian_rc=0
lintian --display-info --fail-on error,warning "$deb" >"$T/lintian" 2>&1 || lintian_rc=$?
grep -v 'running with root privileges' "$T/lintian" || true
check "lintian finds no error and no warning" test "$lintian_rc" -eq 0

# What the package holds: the programs, their manual pages (compressed),
# the README, the copyright file and the changelog.
programs=(kbeval)
for p in kbcheck kbsql; do
  [ -n "$(find "$build" -path '*/CMakeFiles' -prune -o -name "$p" -type f -print -quit)" ] && programs+=("$p")
done
doc=$T/root/usr/share/doc/kbeval
for p in "${programs[@]}"; do
  check "holds /usr/bin/$p" test -x "$T/root/usr/bin/$p"
  check "holds the manual page of $p, compressed" bash -c \
    "gzip -dc '$T/root/usr/share/man/man1/$p.1.gz' | cmp - man/$p.1"
  check "$p is dynamically linked" bash -c "file -L '$T/root/usr/bin/$p' | grep -q 'dynamically linked'"
done
check "holds the README" cmp README.md "$doc/README.md"
check "holds the copyright file" cmp tools/deb/copyright "$doc/copyright"
check "holds the changelog, compressed" bash -c "gzip -dc '$doc/changelog.Debian.gz' | cmp - tools/deb/changelog"

# One version: the project's, which kbcheck prints, with the package's
# revision, as the changelog's first entry names it.
version=$(dpkg-deb --field "$deb" Version)
check "the changelog names the package's version" \
  test "$(dpkg-parsechangelog -l tools/deb/changelog -S Version)" = "$version"
if [[ " ${programs[*]} " == *" kbcheck "* ]]; then
  check "kbcheck --version prints the package's version" \
    test "$("$T/root/usr/bin/kbcheck" --version)" = "kbcheck ${version%-*}"
fi

# Its dependencies can be met here (the system is not changed).
check "dependencies are met" dpkg --dry-run -i "$deb"
# The dynamic programs declare what they need.
check "the package depends on libc6 and libstdc++6" \
  bash -c "dpkg-deb --field '$deb' Depends | grep libc6 | grep -q libstdc++6"

# The packaged programs on every example: kbeval where a result is
# expected, kbcheck where findings are.
for kb in examples/*.kb; do
  name=$(basename "$kb" .kb)
  if [ -e "examples/$name.expected" ]; then
    check "packaged kbeval on $name" bash -c \
      "'$T/root/usr/bin/kbeval' '$kb' '$T/$name.result' && cmp '$T/$name.result' examples/$name.expected"
  fi
  if [ -e "examples/$name.kbcheck" ]; then
    check "packaged kbcheck on $name" bash -c \
      "cd examples; '$T/root/usr/bin/kbcheck' '$name.kb' >'$T/$name.findings'; [ \$? -eq 1 ] && cmp '$T/$name.findings' '$name.kbcheck'"
  fi
done
# kbsql needs an engine to evaluate; packaged, it prints the script.
if [[ " ${programs[*]} " == *" kbsql "* ]]; then
  check "packaged kbsql prints the script of family" bash -c \
    "'$T/root/usr/bin/kbsql' --dialect duckdb examples/family.kb | grep -q '^-- line 5: ancestor(A,D)<-ancestor(A,M),parent(M,D)\$'"
fi

echo "package: $passed passed, $failed failed"
((failed == 0))
