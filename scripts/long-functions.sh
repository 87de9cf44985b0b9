#!/usr/bin/env bash
# Prints the product's functions longer than LINES lines (default 60), longest first, as
# "lines file:line scope::name"; lambdas count as functions of their own. Tests, benchmarks
# and fuzzers are left out. Needs Universal Ctags (Debian package universal-ctags).
#   bash scripts/long-functions.sh [LINES]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
min="${1:-60}"
folders=(api data common report plugin forms lookup bill_entry bill_confirm detail_query module host)

# Exuberant Ctags, also called ctags, knows neither --_xformat nor the end field.
if ! ctags --version 2>/dev/null | grep -q "Universal Ctags"; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends universal-ctags
fi

cd "$root"
ctags -R --languages=C++ --kinds-C++=f --fields=+ne -x \
  --_xformat='%{end} %{line} %{input} %{scope}::%{name}' "${folders[@]}" 2>/dev/null |
  awk -v m="$min" '{ n = $1 - $2 + 1; if (n > m) print n, $3 ":" $2, $4 }' | sort -rn
