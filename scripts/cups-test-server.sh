#!/usr/bin/env bash
# A throw-away CUPS server with one PDF printer, for the tests that print for real.
#   cups-test-server.sh start DIR   starts cupsd on a Unix socket in DIR, adds the queue;
#                                   prints "CUPS_SERVER=… PRINTER=… PRINT_OUT=…"
#   cups-test-server.sh stop DIR    stops it and removes DIR and the queue's settings
# Without root, start exits with 77 (ctest's "skipped").
# The queue is Debian's cups-pdf: the job goes through CUPS' filters and the backend writes
# the printed pages as a PDF into DIR/out. cups-pdf reads its settings only from
# /etc/cups/cups-pdf-<queue>.conf and must run as root, so the server needs root.
set -euo pipefail
cmd="${1:-}"
dir="${2:-}"
if [ -z "$cmd" ] || [ -z "$dir" ]; then
  echo "usage: $0 start|stop DIR" >&2
  exit 2
fi
mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"
# One queue per folder: the backend's settings file is machine-wide, and build trees may
# run their tests at the same time.
queue="whthbsd-test-$(printf '%s' "$dir" | cksum | cut -d' ' -f1)"
conf="/etc/cups/cups-pdf-$queue.conf"
stop_server() {
  if [ -f "$dir/cupsd.pid" ]; then
    pid="$(cat "$dir/cupsd.pid")"
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  fi
  rm -f "$conf"
  rm -rf "$dir"
}

case "$cmd" in
start)
  if [ "$(id -u)" -ne 0 ]; then
    echo "the test printer needs root (cups-pdf runs only as root): skipped" >&2
    exit 77
  fi
  if [ ! -x /usr/sbin/cupsd ] || [ ! -e /usr/lib/cups/backend/cups-pdf ]; then
    echo "CUPS or cups-pdf missing (Debian packages cups, printer-driver-cups-pdf)" >&2
    exit 1
  fi
  stop_server
  mkdir -p "$dir/spool/tmp" "$dir/cache" "$dir/state" "$dir/log" "$dir/out" "$dir/ppd"
  chmod 755 "$dir"
  chmod 1777 "$dir/out" "$dir/spool/tmp"
  cat >"$dir/cupsd.conf" <<CONF
Listen $dir/cups.sock
Browsing No
WebInterface No
LogLevel warn
MaxJobs 0
# The tests read back the document each job handed to the printer.
PreserveJobFiles Yes
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
  cat >"$dir/cups-files.conf" <<CONF
ServerRoot $dir
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
SystemGroup root
CONF
  cat >"$conf" <<CONF
Out $dir/out
AnonDirName $dir/out
Log $dir/log
Spool $dir/spool
Grp root
UserUMask 0000
AnonUMask 0000
LogType 3
CONF
  /usr/sbin/cupsd -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" >"$dir/log/cupsd.out" 2>&1 &
  echo $! >"$dir/cupsd.pid"
  for _ in $(seq 1 100); do
    [ -S "$dir/cups.sock" ] && break
    sleep 0.1
  done
  if [ ! -S "$dir/cups.sock" ]; then
    cat "$dir/log/cupsd.out" "$dir/log/error_log" >&2 2>/dev/null || true
    exit 1
  fi
  ppd=$(ls /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd 2>/dev/null || ls /usr/share/ppd/cups-pdf/*.ppd | head -1)
  lpadmin -h "$dir/cups.sock" -p "$queue" -v "cups-pdf:/$queue" -P "$ppd" -E >&2
  lpadmin -h "$dir/cups.sock" -d "$queue" >&2
  # Cairo keeps the text readable (pdftotext) on its way through PostScript.
  lpadmin -h "$dir/cups.sock" -p "$queue" -o pdftops-renderer-default=pdftocairo >&2
  cupsenable -h "$dir/cups.sock" "$queue" >&2
  cupsaccept -h "$dir/cups.sock" "$queue" >&2
  echo "CUPS_SERVER=$dir/cups.sock PRINTER=$queue PRINT_OUT=$dir/out"
  ;;
stop)
  stop_server
  ;;
*)
  echo "usage: $0 start|stop DIR" >&2
  exit 2
  ;;
esac
