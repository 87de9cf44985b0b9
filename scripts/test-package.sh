#!/usr/bin/env bash
# Builds the Debian package in the build tree and checks it as a store's machine would meet
# it: lintian finds no error; apt-get installs it with its dependencies; the menu entry's
# command line starts the installed host on a fresh demo database in a throw-away home and
# takes a picture of each screen, writing nothing under /usr; apt-get removes it again and
# nothing of the program stays. With an argument, checks that package instead of building one.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
fail() {
  echo "test-package: $*" >&2
  exit 1
}

if (($#)); then
  # A package made elsewhere (a clean clone, another machine) is checked as it is.
  deb="$(realpath "$1")"
else
  # cpack installs the whole tree: everything is built first (nothing to do after test.sh).
  bash "$root/scripts/build.sh"
  rm -rf "$build/package"
  cpack --config "$build/CPackConfig.cmake" -G DEB -B "$build/package" >/dev/null
  debs=("$build"/package/whthbsd-host_*.deb)
  [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one package in $build/package"
  deb="${debs[0]}"
fi
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
echo "== $(basename "$deb"): $(dpkg-deb -f "$deb" Depends)"

tmp="$(mktemp -d /tmp/whthbsd-package.XXXXXX)"
trap 'rm -rf "$tmp"' EXIT
lintian --fail-on error "$deb" >"$tmp/lintian" 2>&1 || {
  cat "$tmp/lintian"
  fail "lintian found errors"
}
cat "$tmp/lintian"
echo "lintian: no error, $(grep -c '^W:' "$tmp/lintian" || true) warnings"

if dpkg-query -W -f='${Status}' whthbsd-host 2>/dev/null | grep -q "ok installed"; then
  $SUDO apt-get remove -y -qq whthbsd-host >/dev/null
fi
mapfile -t files < <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print substr($6, 2)}')
$SUDO apt-get install -y -qq "$deb" >/dev/null
for f in "${files[@]}"; do
  [ -e "$f" ] || fail "not installed: $f"
done
[ "$(/usr/bin/whthbsd-host --version)" = "whthbsd-host $version" ] || fail "--version"
desktop-file-validate /usr/share/applications/whthbsd-host.desktop

# The menu entry's command line, run as a user would: at home, with the user's folders.
read -r -a exec_line < <(sed -n 's/^Exec=//p' /usr/share/applications/whthbsd-host.desktop)
[ "$(command -v "${exec_line[0]}")" = /usr/bin/whthbsd-host ] || fail "Exec does not start /usr/bin/whthbsd-host"
home="$tmp/home" config="$tmp/config" data="$tmp/data"
mkdir -p "$home"
stamp="$tmp/stamp"
touch "$stamp"
for screen in input qr search billsearch; do
  (cd "$home" && env -u WHTHBSD_MODULE -u QUILMAR_CONFIG_DIR HOME="$home" \
    XDG_CONFIG_HOME="$config" XDG_DATA_HOME="$data" XDG_RUNTIME_DIR="$tmp" \
    QT_QPA_PLATFORM=offscreen "${exec_line[@]}" --date 20240615 --trace trace.log \
    --screenshot "$screen" "$tmp/$screen.png" --password-stdin <<<demo0001 \
    2>"$tmp/$screen.err") ||
    fail "$screen: $(cat "$tmp/$screen.err")"
  [ -s "$tmp/$screen.png" ] || fail "$screen: no picture"
done
grep -q "已生成演示数据库: $data/whthbsd-host/demo.db" "$tmp/input.err" ||
  fail "the demo database was not made in the user's data folder: $(cat "$tmp/input.err")"
[ -s "$data/whthbsd-host/trace.log" ] || fail "no trace in the user's data folder"
[ -d "$config/whthbsd-host" ] || fail "no configuration folder in $config"
written="$(find /usr -xdev -newer "$stamp" 2>/dev/null || true)"
[ -z "$written" ] || fail "written under /usr: $written"
echo "installed host: 4 screens on a fresh demo database in $data, nothing written under /usr"

$SUDO apt-get remove -y -qq whthbsd-host >/dev/null
status="$(dpkg-query -W -f='${db:Status-Abbrev}' whthbsd-host 2>/dev/null || true)"
case "$status" in "" | un*) ;; *) fail "still known to dpkg: $status" ;; esac
left=()
for f in "${files[@]}" /usr/lib/*/whthbsd /usr/share/doc/whthbsd-host; do
  [ -e "$f" ] && left+=("$f")
done
((${#left[@]} == 0)) || fail "left after removal: ${left[*]}"
echo "removed: nothing of the program left (${#files[@]} files checked)"
