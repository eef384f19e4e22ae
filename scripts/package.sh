#!/bin/sh
# Builds the Debian package of ZelQuotation: a Release build with Debian's
# hardening flags in its own tree (build/package, or $ZQ_PACKAGE_BUILD_DIR),
# packed by CPack, then checked with lintian, desktop-file-validate and
# appstreamcli. Prints the path of the .deb as its last line; exits non-zero
# when the build fails or a check finds an error (for lintian, a warning too).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="${ZQ_PACKAGE_BUILD_DIR:-${ZQ_BUILD_DIR:-$root/build}/package}"

# Debian's flags for a package: hardening on, no debugging information
# (the package ships the program stripped).
cd "$root"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_STRIP=-g
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)

cmake -S "$root" -B "$build" -DZQ_PACKAGE=ON -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_CXX_FLAGS="$cxxflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
rm -f "$build"/zelquotation_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/zelquotation_*.deb)

# The checks read the files as the package holds them.
contents=$(mktemp -d)
trap 'rm -rf "$contents"' EXIT
dpkg-deb -x "$deb" "$contents"
desktop-file-validate "$contents"/usr/share/applications/*.desktop
appstreamcli validate --no-net "$contents"/usr/share/metainfo/*.metainfo.xml
lintian --fail-on error,warning --display-info "$deb"
echo "$deb"
