#!/usr/bin/env bash
# Installs what is needed, builds, and starts the reference host with the module on the
# embedded demo database. Extra arguments go to the host (see --help).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
# Only the host and the module: the tests and benchmarks are built by scripts/test.sh.
bash "$root/scripts/build.sh" whthbsd-host DllWhThBsd
build="${BUILD_DIR:-$root/build}"
exec "$build/host/app/whthbsd-host" --module "$build/libDllWhThBsd.so" "$@"
