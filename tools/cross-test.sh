#!/usr/bin/env bash
# Builds kbeval, its other programs and the whole test suite for another
# processor with Debian's cross compiler, and runs the suite under qemu-user.
#
#   bash tools/cross-test.sh aarch64
#
# Installs what it needs (tools/setup.sh aarch64). GoogleTest is built for
# the target from Debian's sources. Everything goes below build-ARCH/; the
# suite is the native one, with every program run through the emulator.
set -euo pipefail
cd "$(dirname "$0")/.."
arch=${1:-}
case "$arch" in
  aarch64) machine="ARM aarch64" ;;
  *) echo "usage: bash tools/cross-test.sh aarch64" >&2; exit 2 ;;
esac
bash tools/setup.sh "$arch"

root=$PWD/build-$arch
toolchain=$PWD/cmake/$arch-linux-gnu.cmake
gtest=$root/googletest

# 1. GoogleTest for the target, once.
if [ ! -f "$gtest/.installed" ]; then
  cmake -S /usr/src/googletest -B "$root/googletest-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$gtest" >/dev/null
  cmake --build "$root/googletest-build" -j2 >/dev/null
  cmake --install "$root/googletest-build" >/dev/null
  touch "$gtest/.installed"
fi

# 2. The project and its tests.
cmake -S . -B "$root/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DGTest_DIR="$gtest/lib/cmake/GTest" \
  -DKB_WERROR=ON
cmake --build "$root/build" -j2

# 3. Every program built (kbeval, kb_tests, kbcheck where the project has
# it) really is the target's.
programs=()
while IFS= read -r -d '' f; do
  what=$(file -L "$f")
  [[ $what == *ELF* ]] || continue
  [[ $what == *"$machine"* ]] || { echo "cross-test: not an $arch program: $what" >&2; exit 1; }
  programs+=("$(basename "$f")")
done < <(find "$root/build" -path '*/CMakeFiles' -prune -o -type f -perm -u+x -print0)
echo "cross-test: $arch programs: ${programs[*]}"

# 4. The suite under the emulator.
ctest --test-dir "$root/build" --output-on-failure -j2
