#!/bin/sh
# Installs, on a Debian machine, whatever of the named set is not there yet.
#
#   tools/setup/install-deps.sh build   what building the programs and the demo need
#   tools/setup/install-deps.sh test    that, and what every test needs
#   tools/setup/install-deps.sh package that, and what building and checking
#                                       the Debian package needs
#
# Packages come from apt-get, through sudo when not run as root. A machine
# that already has everything is left alone: nothing is installed and no
# package list is fetched.
set -eu

usage() {
  echo "usage: $0 build|test|package" >&2
  exit 2
}
[ $# -eq 1 ] || usage

# Each line: a file (a pattern may stand for it) or a command whose presence
# shows the package is there, and the package.
#
# The build: the compiler and the tools, and python3 for the demo's drives.
build_needs='
cmake cmake
ninja ninja-build
g++ g++
python3 python3
'
# The tests, besides the build: GoogleTest; the end-to-end tests' terminal
# (tmux), reference archivers (arc, unar), extended attributes (setfattr),
# FUSE helper (fuse3, its library and pkg-config to find it), system-call
# counts (strace), runs as another user (setpriv), DOS programs (dosbox,
# nasm) and manual pages (man); clang with its sanitizer run-time and
# libFuzzer for the sanitizer build and the fuzz targets.
test_needs='
/usr/include/gtest/gtest.h libgtest-dev
/usr/include/gmock/gmock.h libgmock-dev
tmux tmux
arc arc
unar unar
lsar unar
setfattr attr
fusermount3 fuse3
/usr/include/fuse3/fuse.h libfuse3-dev
pkg-config pkg-config
strace strace
setpriv util-linux
dosbox dosbox
nasm nasm
man man-db
clang clang
/usr/lib/llvm-14/lib/libFuzzer.a libfuzzer-14-dev
/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.asan-x86_64.a libclang-rt-14-dev
'

# The package, besides the tests: its tools, and the build's tools by the
# names debian/control gives them.
package_needs='
dpkg-buildpackage dpkg-dev
dh debhelper
lintian lintian
hardening-check devscripts
/usr/lib/x86_64-linux-gnu/pkgconfig/fuse3.pc libfuse3-dev
pkgconf pkgconf
'

case "$1" in
  build) needs=$build_needs ;;
  test) needs="$build_needs$test_needs" ;;
  package) needs="$build_needs$test_needs$package_needs" ;;
  *) usage ;;
esac

present() {
  case "$1" in
    /*)
      # Unquoted, so that a pattern expands to the files it matches.
      for file in $1; do
        [ -e "$file" ] && return 0
      done
      return 1
      ;;
    *) command -v "$1" >/dev/null 2>&1 ;;
  esac
}

missing=$(echo "$needs" | while read -r probe package; do
  [ -n "$probe" ] || continue
  present "$probe" || echo "$package"
done | sort -u | tr '\n' ' ')

[ -n "$missing" ] || exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=""
elif command -v sudo >/dev/null 2>&1; then
  as_root="sudo"
else
  echo "$0: these packages are missing and neither root nor sudo is at hand:" \
    "$missing" >&2
  exit 1
fi

echo "Installing: $missing"
export DEBIAN_FRONTEND=noninteractive
$as_root apt-get update -qq
# shellcheck disable=SC2086 # one word per package
$as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null
