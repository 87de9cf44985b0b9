#!/usr/bin/env bash
# scripts/run.sh on a fresh clone must build the host and the module only, not every test
# and benchmark. cmake and the host are replaced by stand-ins that record how they are called.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/build/host/app"
cat >"$work/bin/cmake" <<'STUB'
#!/usr/bin/env bash
echo "cmake $*" >>"$CALLS"
STUB
cat >"$work/build/host/app/whthbsd-host" <<'STUB'
#!/usr/bin/env bash
echo "host $*" >>"$CALLS"
STUB
chmod +x "$work/bin/cmake" "$work/build/host/app/whthbsd-host"
export CALLS="$work/calls" BUILD_DIR="$work/build" PATH="$work/bin:$PATH"
bash "$root/scripts/run.sh" --help
cat "$CALLS"
build_line="$(grep -- '--build' "$CALLS")"
for target in whthbsd-host DllWhThBsd; do
  grep -q -- "--target.* $target\b" <<<"$build_line" || { echo "FAIL: $target not built"; exit 1; }
done
if grep -Eq 'tst_|bench' <<<"$build_line" || ! grep -q -- '--target' <<<"$build_line"; then
  echo "FAIL: builds more than the host needs: $build_line"
  exit 1
fi
grep -q '^host .*--help' "$CALLS" || { echo "FAIL: the host was not started"; exit 1; }
echo PASS
