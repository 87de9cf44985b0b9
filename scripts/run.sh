#!/usr/bin/env bash
# Installs what is needed, builds, and starts the reference host with the module on the
# embedded demo database. Extra arguments go to the host (see --help).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
build="${BUILD_DIR:-$root/build}"
exec "$build/host/app/whthbsd-host" --module "$build/libDllWhThBsd.so" "$@"
