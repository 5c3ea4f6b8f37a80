#!/bin/sh
# Installs the package built by build-deb.sh as a user would, with apt, and
# tries the installed programs: hardening-check, --help, the manual pages, --version, and a
# conversion of sample drives (the package's own autopkgtest); then removes
# it and checks that nothing of it is left. Needs root (or sudo).
#
# usage: tools/package/test-installed.sh [DEB_DIR]   (default: build-deb/)
set -eu
repo=$(cd "$(dirname "$0")/../.." && pwd)
debs=$(cd "${1:-$repo/build-deb}" && pwd)
as_root=""
[ "$(id -u)" -eq 0 ] || as_root=sudo
package=$(ls "$debs"/kelvaro_*.deb)

$as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$package" \
  >/dev/null
# What the package put there, directories it shares with others aside.
installed_files=$(dpkg -L kelvaro | while read -r path; do
  [ -d "$path" ] && [ "$path" != /usr/share/doc/kelvaro ] || echo "$path"
done)
# PIE, stack protector, fortify, full RELRO and bind-now, as Debian's
# build flags give them. Control-flow protection is not asked: this
# release's C start files carry no such note, so no program of it has one
# (/usr/bin/ls neither).
hardening-check --nocfprotection /usr/bin/kelvaro /usr/bin/kelvaro-command \
  /usr/bin/pak
kelvaro --help >/dev/null
pak --version
for page in kelvaro kelvaro-command pak; do
  MANWIDTH=80 man -P cat "$page" 2>&1 | head -1
done
# The autopkgtest runs from the source tree, with the installed programs
# first on the PATH whatever else is there.
(cd "$repo" && PATH=/usr/bin:/bin debian/tests/convert-sample-drives)

$as_root env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq kelvaro \
  >/dev/null
left=""
for file in $installed_files; do
  [ -e "$file" ] || [ -L "$file" ] && left="$left $file"
done
[ -z "$left" ] || { echo "left behind after apt remove:$left" >&2; exit 1; }
echo "installed, converted and removed without a trace"
