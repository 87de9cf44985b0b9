#!/usr/bin/env bash
# A throw-away primary and synchronous hot standby on 127.0.0.1, for failover tests.
#   pg-failover-rig.sh start DIR        node "a" primary, node "b" its synchronous standby;
#                                       prints the two-host URL (target_session_attrs=read-write)
#   pg-failover-rig.sh kill DIR NODE    kill -9 of NODE's server (as a crash or a pulled cable)
#   pg-failover-rig.sh promote DIR NODE NODE becomes the primary; its synchronous_standby_names
#                                       is cleared, or its commits would wait for a standby
#                                       that is not there
#   pg-failover-rig.sh rejoin DIR NODE  NODE is made afresh as the synchronous standby of the
#                                       other node, which then waits for it again
#   pg-failover-rig.sh restart DIR NODE NODE's server stopped at once (as a crash) and started
#                                       again; it keeps its role
#   pg-failover-rig.sh port DIR NODE    NODE's port
#   pg-failover-rig.sh url DIR          the two-host URL again
#   pg-failover-rig.sh stop DIR         stops both and removes DIR
# Both listen on 127.0.0.1 and a socket in DIR/NODE only and trust local connections; run as
# root they run as the "postgres" user.
set -euo pipefail
cmd="${1:-}"
dir="${2:-}"
node="${3:-}"
usage() {
  echo "usage: $0 start|stop|url DIR | kill|restart|promote|rejoin|port DIR a|b" >&2
  exit 2
}
[ -n "$cmd" ] && [ -n "$dir" ] || usage
bindir="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)"
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
  echo "PostgreSQL server programs not found (Debian package postgresql)" >&2
  exit 1
fi
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}
other() { [ "$1" = a ] && echo b || echo a; }
port_of() { cat "$dir/$1.port"; }
psql_on() { # NODE SQL
  as_owner "$bindir/psql" -X -q -At -h "$dir/$1" -p "$(port_of "$1")" -U postgres -d postgres -c "$2"
}
# What both nodes share: the server's address and socket, and what replication needs.
node_conf() { # NODE
  cat >>"$dir/$1/data/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
port = $(port_of "$1")
unix_socket_directories = '$dir/$1'
max_connections = 100
shared_buffers = 128MB
wal_level = replica
max_wal_senders = 4
hot_standby = on
wal_log_hints = on
CONF
}
start_node() { # NODE
  as_owner "$bindir/pg_ctl" -D "$dir/$1/data" -l "$dir/$1/server.log" -w -t 60 start >/dev/null ||
    { cat "$dir/$1/server.log" >&2; exit 1; }
}
# NODE made a copy of the other node's data that follows it as the standby named NODE.
make_standby() { # NODE
  local from
  from="$(other "$1")"
  rm -rf "$dir/$1/data"
  as_owner "$bindir/pg_basebackup" -h "$dir/$from" -p "$(port_of "$from")" -U postgres \
    -D "$dir/$1/data" -X stream -c fast -R -d "application_name=$1"
  # The copy holds the other node's settings: its own port and socket come after them.
  node_conf "$1"
  start_node "$1"
  psql_on "$from" "alter system set synchronous_standby_names = '$1'" >/dev/null
  psql_on "$from" "select pg_reload_conf()" >/dev/null
}
url() {
  echo "postgresql://postgres@127.0.0.1:$(port_of a),127.0.0.1:$(port_of b)/whthbsd?target_session_attrs=read-write"
}

case "$cmd" in
start)
  mkdir -p "$dir/a" "$dir/b"
  dir="$(cd "$dir" && pwd)"
  [ "$(id -u)" -eq 0 ] && chown -R postgres: "$dir"
  chmod 700 "$dir" "$dir/a" "$dir/b"
  free_port >"$dir/a.port"
  free_port >"$dir/b.port"
  as_owner "$bindir/initdb" -D "$dir/a/data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 \
    >"$dir/a/initdb.log" 2>&1 || { cat "$dir/a/initdb.log" >&2; exit 1; }
  echo "host replication postgres 127.0.0.1/32 trust" >>"$dir/a/data/pg_hba.conf"
  node_conf a
  start_node a
  as_owner "$bindir/createdb" -h "$dir/a" -p "$(port_of a)" -U postgres whthbsd
  make_standby b
  url
  ;;
kill)
  [ -n "$node" ] || usage
  dir="$(cd "$dir" && pwd)"
  pid="$(head -1 "$dir/$node/data/postmaster.pid" 2>/dev/null || true)"
  if [ -n "$pid" ]; then
    children="$(pgrep -P "$pid" | tr '\n' ' ' || true)"
    kill -9 "$pid" 2>/dev/null || true
    # Its backends end on their own once they notice, each telling its client; wait for
    # them, so that every connection to the node is closed when this returns.
    for _ in $(seq 100); do
      alive=0
      for p in $pid $children; do
        kill -0 "$p" 2>/dev/null && alive=1
      done
      [ "$alive" -eq 0 ] && break
      sleep 0.1
    done
  fi
  ;;
promote)
  [ -n "$node" ] || usage
  dir="$(cd "$dir" && pwd)"
  as_owner "$bindir/pg_ctl" -D "$dir/$node/data" -w -t 60 promote >/dev/null
  psql_on "$node" "alter system reset synchronous_standby_names" >/dev/null
  psql_on "$node" "select pg_reload_conf()" >/dev/null
  ;;
rejoin)
  [ -n "$node" ] || usage
  dir="$(cd "$dir" && pwd)"
  if [ -f "$dir/$node/data/postmaster.pid" ]; then
    as_owner "$bindir/pg_ctl" -D "$dir/$node/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  make_standby "$node"
  ;;
restart)
  [ -n "$node" ] || usage
  dir="$(cd "$dir" && pwd)"
  as_owner "$bindir/pg_ctl" -D "$dir/$node/data" -m immediate -w stop >/dev/null 2>&1 || true
  start_node "$node"
  ;;
port)
  [ -n "$node" ] || usage
  port_of "$node"
  ;;
url)
  url
  ;;
stop)
  for n in a b; do
    if [ -d "$dir/$n/data" ]; then
      as_owner "$bindir/pg_ctl" -D "$dir/$n/data" -m fast -w stop >/dev/null 2>&1 || true
    fi
  done
  rm -rf "$dir"
  ;;
*)
  usage
  ;;
esac
