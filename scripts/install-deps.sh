#!/bin/sh
# Installs the Debian 12 packages that building, running and testing
# ZelQuotation need. Idempotent and quiet when everything is present.
set -eu

# Build: compiler, CMake, Qt 6 (its CMake files need the OpenGL headers),
# SQLite, Google Benchmark; git and pkg-config for the checkout and Qt's
# configure probes.
# Program: the Chinese fonts its windows ask for.
# Mail, archives and workbooks: libcurl and c-ares (sending), libarchive
# (backups, .docx), libxlsxwriter (.xlsx).
# Tests: the sqlite3 shell, a virtual X display with a window manager and
# xdotool for the run of the real program (xauth for xvfb-run), the time zone
# they run in, a local SMTP server and DNS server for the mail tests (openssl
# makes the certificate of the one that offers STARTTLS),
# independent readers of what we write (PDF text, zip, workbooks, documents)
# and the formatter the test run checks the sources with.
# Keyring: QtKeychain and libsecret, which it loads at run time to reach the
# desktop's Secret Service; for the tests a private D-Bus session bus with
# gnome-keyring-daemon on it, and secret-tool to read back what was stored.
# Statistics: Qt Charts draws the statistics window's charts (its CMake
# files need those of Qt OpenGL).
# Package: dpkg-dev (dpkg-shlibdeps, dpkg-buildflags) and file for CPack, the
# icon renderer, and the checkers of the package and its desktop files.
# Server mode: libpq (the PostgreSQL backend) and the server the tests start.
PACKAGES="
  build-essential cmake git pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libsqlite3-dev sqlite3
  libcurl4-openssl-dev libc-ares-dev libarchive-dev libxlsxwriter-dev
  libbenchmark-dev
  fonts-arphic-uming fonts-noto-cjk
  xvfb xauth xdotool openbox tzdata
  python3-aiosmtpd dnsmasq-base python3-dnslib openssl
  poppler-utils unzip zip python3-openpyxl python3-docx
  clang-format
  qt6-translations-l10n libreoffice-writer-nogui
  dpkg-dev file librsvg2-bin lintian desktop-file-utils appstream
  qtkeychain-qt6-dev libsecret-1-0 dbus gnome-keyring libsecret-tools
  libpq-dev postgresql
  qt6-charts-dev libqt6opengl6-dev
"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

[ -z "$missing" ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages:$missing (run as root to install them)" >&2
  exit 1
fi
echo "install-deps: installing$missing"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# shellcheck disable=SC2086
apt-get install -y -qq --no-install-recommends $missing >/dev/null
