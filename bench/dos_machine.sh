#!/usr/bin/env bash
# Cost of one DOS command line through the DOS machine: DOSBox started
# headless with nothing to do, against whole runs of DOSPAK.COM on a plain
# file and on a long-named one (each handed over through a hard link in a
# scratch directory held open beside it).
#
# usage: bench/dos_machine.sh [BUILD_DIR]   (default: build)
# Needs dosbox, nasm and hyperfine.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
driver="$build/tests/platform/dos_machine/dos_machine_driver"
[ -x "$driver" ] || { echo "$driver is not built" >&2; exit 1; }
for tool in dosbox nasm hyperfine; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/C/TOOLS" "$work/C/ARC" "$work/home"
nasm -f bin -o "$work/C/TOOLS/DOSPAK.COM" "$repo/tests/e2e/dos/dospak.asm"
printf 'arcdata' > "$work/C/ARC/OLD.ARC"
printf 'arcdata' > "$work/C/ARC/My Collection.arc"
printf '[autoexec]\nEXIT\n' > "$work/empty.conf"

headless="env -i HOME=$work/home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy"
hyperfine --warmup 2 --runs 20 -N \
  -n "dosbox, nothing to do" \
  "$headless $(command -v dosbox) -conf $work/empty.conf" \
  -n "DOSPAK C plain file" \
  "$driver C=$work/C -- 'C:\\TOOLS\\DOSPAK.COM' C 'C:\\ARC\\OLD.ARC'" \
  -n "DOSPAK C long name" \
  "$driver C=$work/C -- 'C:\\TOOLS\\DOSPAK.COM' C 'C:\\ARC\\My Collection.arc'"
