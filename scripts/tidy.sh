#!/usr/bin/env bash
# Runs clang-tidy with the repo's .clang-tidy over the product's sources (not the tests,
# benchmarks or fuzzers), as build/compile_commands.json (or $BUILD_DIR's) compiles them, and
# prints what it finds; it does not fail on warnings. Name files to check only those; --fix
# applies the fixes clang-tidy offers. Configure (scripts/build.sh) first.
#   bash scripts/tidy.sh [--fix] [FILE...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
jobs="${JOBS:-$(nproc)}"
folders="api|data|common|report|plugin|forms|lookup|bill_entry|bill_confirm|detail_query|module|host"

fix=()
if [ "${1:-}" = "--fix" ]; then
  fix=(-fix)
  shift
fi

if ! command -v clang-tidy >/dev/null; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends clang-tidy
fi

if [ ! -f "$build/compile_commands.json" ]; then
  echo "no $build/compile_commands.json: run scripts/build.sh first" >&2
  exit 1
fi

# The files to check, as the compile database names them (absolute paths).
files=()
if (($#)); then
  for f in "$@"; do files+=("$(realpath "$f")"); done
else
  mapfile -t files < <(grep -o '"file": *"[^"]*"' "$build/compile_commands.json" |
    sed 's/^"file": *"//; s/"$//' | grep -E "^$root/($folders)/" | sort -u)
fi
if ((${#files[@]} == 0)); then
  echo "no product sources in $build/compile_commands.json" >&2
  exit 1
fi

cd "$root"
if command -v run-clang-tidy >/dev/null; then
  # run-clang-tidy takes regular expressions; each file's path, escaped, matches itself alone.
  patterns=()
  for f in "${files[@]}"; do patterns+=("^$(printf '%s' "$f" | sed 's/[][\.*^$+?(){}|]/\\&/g')\$"); done
  run-clang-tidy -quiet -p "$build" -j "$jobs" "${fix[@]}" "${patterns[@]}"
else
  printf '%s\0' "${files[@]}" |
    xargs -0 -n 1 -P "$jobs" clang-tidy --quiet -p "$build" "${fix[@]}"
fi
