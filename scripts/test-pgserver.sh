#!/bin/sh
# The PostgreSQL server of a test run: started in a folder of its own on
# 127.0.0.1 and a free port, with trust logins for the local user
# "postgres", and stopped again at the end of the run (CTest runs "stop" as
# the cleanup of its fixture, also after failures).
#   test-pgserver.sh start FOLDER   makes FOLDER/data, starts, writes FOLDER/port
#   test-pgserver.sh stop FOLDER    stops it and removes FOLDER
# PostgreSQL refuses to run as root: as root, the server runs as the
# unprivileged user postgres that Debian's package creates.
set -eu
action=$1
folder=$2
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
  echo "PostgreSQL server programs not found (package postgresql)" >&2
  exit 1
fi

as_server_user() {
  if [ "$(id -u)" = 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

case "$action" in
start)
  # A server left behind by an interrupted run goes first.
  if [ -f "$folder/data/postmaster.pid" ]; then
    as_server_user "$bin/pg_ctl" -D "$folder/data" -m immediate stop >/dev/null 2>&1 || true
  fi
  rm -rf "$folder"
  mkdir -p "$folder"
  if [ "$(id -u)" = 0 ]; then
    chown postgres "$folder"
  fi
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  as_server_user "$bin/initdb" -D "$folder/data" -U postgres --auth=trust -E UTF8 --locale=C.UTF-8 \
    >"$folder/initdb.log" 2>&1 || { cat "$folder/initdb.log" >&2; exit 1; }
  # Every login from 127.0.0.1 is trusted but the role zq_password's, which
  # must give its password: the tests of the password question use it.
  printf '%s\n' "local all all trust" "host all zq_password 127.0.0.1/32 scram-sha-256" \
    "host all all 127.0.0.1/32 trust" >"$folder/data/pg_hba.conf"
  # fsync off: a test server's data need not survive a power cut.
  as_server_user "$bin/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -t 60 \
    -o "-h 127.0.0.1 -p $port -k $folder -c fsync=off -c max_connections=100" start >/dev/null ||
    { cat "$folder/server.log" >&2; exit 1; }
  as_server_user "$bin/psql" -q -h 127.0.0.1 -p "$port" -U postgres -d postgres \
    -c "create role zq_password login password 'zq-secret' createdb" >/dev/null
  echo "$port" >"$folder/port"
  echo "PostgreSQL test server on 127.0.0.1:$port"
  ;;
stop)
  if [ -f "$folder/data/postmaster.pid" ]; then
    as_server_user "$bin/pg_ctl" -D "$folder/data" -m fast -w stop >/dev/null
  fi
  rm -rf "$folder"
  ;;
*)
  echo "usage: $0 start|stop FOLDER" >&2
  exit 2
  ;;
esac
