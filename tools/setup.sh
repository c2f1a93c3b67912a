#!/usr/bin/env bash
# Installs the Debian packages that building and testing kbeval need, when
# they are missing. Safe to run again; does nothing when all are present.
set -euo pipefail
packages=(cmake make g++ libtsan2 libgtest-dev clang libclang-rt-14-dev man-db python3)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
