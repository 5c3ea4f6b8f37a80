#!/bin/sh
# Builds the Debian package from the committed tree, as a packager would:
# a clean copy of HEAD, dpkg-buildpackage -us -uc -b (the tests run unless
# DEB_BUILD_OPTIONS has nocheck), then lintian on the result. Run as root,
# the build itself runs as uid 65534, as a buildd would run it.
#
# usage: tools/package/build-deb.sh [OUTPUT_DIR]   (default: build-deb/)
# Needs dpkg-dev, debhelper, lintian and the Build-Depends of
# debian/control (tools/setup/install-deps.sh package installs them).
set -eu
repo=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$repo/build-deb}
version=$(dpkg-parsechangelog -l "$repo/debian/changelog" -S Version)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source_dir="$work/kelvaro-$version"
mkdir "$source_dir"
git -C "$repo" archive HEAD | tar -x -C "$source_dir"

if [ "$(id -u)" -eq 0 ]; then
  chown -R 65534:65534 "$work"
  run_as_builder() {
    setpriv --reuid=65534 --regid=65534 --clear-groups \
      env HOME="$work" "$@"
  }
else
  run_as_builder() { "$@"; }
fi

# The build and the tests use every core unless told otherwise.
case "${DEB_BUILD_OPTIONS:-}" in
  *parallel=*) ;;
  *) DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }parallel=$(nproc)" ;;
esac
export DEB_BUILD_OPTIONS
(cd "$source_dir" && run_as_builder dpkg-buildpackage -us -uc -b)
(cd "$work" && run_as_builder lintian --fail-on error,warning \
  "kelvaro_${version}_$(dpkg --print-architecture).changes")

mkdir -p "$out"
cp "$work"/*.deb "$work"/*.changes "$work"/*.buildinfo "$out"/
echo "built: $(cd "$out" && ls ./*.deb)"
