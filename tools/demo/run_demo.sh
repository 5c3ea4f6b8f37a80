#!/bin/sh
# Demonstration: builds the programs (if needed) into build-demo/, makes
# sample drives C: and E: in a fresh temporary folder, runs the converter on
# them with the genuine archiver pak, and lists what changed.
#
# The demo's build has no tests, so it needs nothing that
# tools/setup/install-deps.sh build does not install.
set -eu
repo=$(cd "$(dirname "$0")/../.." && pwd)
build="$repo/build-demo"

if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  cmake -S "$repo" -B "$build" -G Ninja -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build "$build" --target kelvaro kelvaro-command pak >/dev/null

drives=$(mktemp -d)
python3 "$repo/tools/demo/make_sample_drives.py" "$drives"
# A command line holds at most 124 characters: a short name for the archiver
# leaves room for the deepest archive path.
ln -s "$build/pak" "$drives/pak"

# One line per file: path, size, stamp; 74 columns, and 78 with the 4 of
# the "  - " that marks the lines of the changes.
list_drives() {
  (cd "$drives" &&
    find C E -type f -printf '%-46p %6s  %TY-%Tm-%Td %TH:%TM:%.2TS\n' | sort)
}

list_drives >"$drives/before.txt"
status=0
KELVARO_DRIVE_C="$drives/C" KELVARO_DRIVE_E="$drives/E" PAK="$drives/pak" \
  "$build/kelvaro" || status=$?
list_drives >"$drives/after.txt"

echo
echo "kelvaro ended with status $status. Drives in $drives"
echo
echo "Before:"
cat "$drives/before.txt"
echo
echo "After:"
cat "$drives/after.txt"
echo
echo "Gone since before:"
comm -23 "$drives/before.txt" "$drives/after.txt" | sed 's/^/  - /'
echo "New since before:"
comm -13 "$drives/before.txt" "$drives/after.txt" | sed 's/^/  + /'

# Every converted archive decoded once more by pak itself: each member must
# give the bytes its CRC was taken of.
echo
archives=0
bad=0
for archive in $(cd "$drives" && find C E -type f -name '*.pak' -o -type f \
  -name '*.PAK' | sort); do
  archives=$((archives + 1))
  "$build/pak" T "$drives/$archive" >/dev/null || bad=$((bad + 1))
done
echo "pak T on the $archives converted archives: $bad with a bad member."
[ "$bad" -eq 0 ] || status=1
exit "$status"
