#!/bin/sh
# Fails when a C++ source file differs from what clang-format makes of it
# with the repository's .clang-format; lists each difference. Format a file
# with: clang-format -i FILE
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
find src tests bench \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z |
    xargs -0 clang-format --dry-run -Werror
