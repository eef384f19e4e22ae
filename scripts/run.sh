#!/bin/sh
# Installs what is missing, builds, prepares the start folder and starts
# ZelQuotation there. The start folder holds the data file and the help
# pages; it defaults to ~/ZelQuotation and can be chosen with ZQ_HOME.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" --target zelquotation
program="${ZQ_BUILD_DIR:-$root/build}/src/app/zelquotation"

home="${ZQ_HOME:-$HOME/ZelQuotation}"
mkdir -p "$home/help"
# Help pages are the program's own files: refresh them, never touch data.
cp -f "$root"/help/* "$home/help/"

cd "$home"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run: no display found; starting under a virtual X display (xvfb-run)" >&2
  exec xvfb-run -a "$program"
fi
exec "$program"
