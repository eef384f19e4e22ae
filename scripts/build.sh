#!/bin/sh
# Configures (when there is no build system yet) and builds incrementally
# into ./build, or into $ZQ_BUILD_DIR.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="${ZQ_BUILD_DIR:-$root/build}"
# A configure that failed earlier (say, before a package was installed)
# leaves a cache but no build system; configure again then.
if [ ! -f "$build/Makefile" ] && [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --parallel "$(nproc)" "$@"
