#!/usr/bin/env bash
# Runs every fuzz target for SECONDS each, all at once, on a seed corpus made
# fresh by Debian's `arc` and by the library's own writers; fails on any
# crash, sanitizer report, time-out or memory blow-up.
#   tests/fuzz/run_fuzzers.sh BUILD_DIR SECONDS
# BUILD_DIR is configured with clang and KELVARO_FUZZ=ON when it holds no
# build yet. Needs clang and libfuzzer-14-dev; `arc` is used when present.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR SECONDS" >&2
  exit 2
fi
build=$1
seconds=$2
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$source_dir" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVARO_FUZZ=ON -DBUILD_TESTING=OFF \
    >/dev/null
fi
mapfile -t targets < <(cmake --build "$build" --target help |
  grep -o '[A-Za-z0-9_]*_fuzzer' | sort -u)
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets in $build (configured without KELVARO_FUZZ=ON?)" >&2
  exit 1
fi
cmake --build "$build" -j8 --target "${targets[@]}" fuzz_seeds >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Inputs that crash are kept in the build, to replay with the target; once
# mended, a finding goes to tests/fuzz/regressions/TARGET/ under a name that
# says what it caught, where CTest replays it (fuzz_regressions.TARGET).
findings="$build/fuzz-findings"
mkdir -p "$findings"

# Archives by `arc`: crunched, squashed, stored, packed and squeezed members.
archives=()
if command -v arc >/dev/null 2>&1; then
  mkdir "$work/inputs"
  (
    cd "$work/inputs"
    head -c 20000 /usr/share/common-licenses/GPL-3 >text.txt 2>/dev/null ||
      seq 1 4000 >text.txt
    head -c 30000 /bin/ls >binary.bin
    head -c 3000 /dev/urandom >random.bin
    printf 'AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAABBBBBBBBBBBBBxyzxyz' >runs.txt
    awk 'BEGIN { srand(2); for (i = 0; i < 800; i++)
      printf "%s", substr("aaaaaaaabbbbccd", int(rand() * 15) + 1, 1) }' >skew.txt
    arc a ../CRUNCH.ARC text.txt binary.bin random.bin runs.txt skew.txt >/dev/null
    arc aq ../SQUASH.ARC text.txt binary.bin runs.txt >/dev/null
  )
  archives=("$work/CRUNCH.ARC" "$work/SQUASH.ARC")
fi
for fixture in "$source_dir"/tests/fixtures/*.ARC; do archives+=("$fixture"); done
"$build/tests/fuzz/fuzz_seeds" "$work/corpus" "${archives[@]}"

pids=()
for target in "${targets[@]}"; do
  corpus="$work/corpus/$target"
  # A target without seeds of its own (such as the container's) starts
  # from the whole archives.
  [ -d "$corpus" ] || cp -r "$work/corpus/archives" "$corpus"
  "$build/tests/fuzz/$target" "$corpus" -max_total_time="$seconds" \
    -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/$target-" \
    >"$work/$target.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  status=0
  wait "${pids[$i]}" || status=$?
  log="$work/$target.log"
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" |
    grep -o '[0-9]*$' || echo "?")
  if [ "$status" -ne 0 ] ||
    grep -qE 'ERROR: (AddressSanitizer|libFuzzer|LeakSanitizer)|runtime error:|deadly signal' "$log"; then
    echo "FAIL $target (exit $status, $runs runs; input kept in $findings):"
    grep -E -A20 'ERROR:|runtime error:|deadly signal' "$log" | head -40
    failed=$((failed + 1))
  else
    echo "ok   $target: $runs runs in ${seconds}s"
  fi
done
if [ "$failed" -ne 0 ]; then
  echo "$failed of ${#targets[@]} fuzz targets failed"
  exit 1
fi
echo "all ${#targets[@]} fuzz targets ran ${seconds}s without a finding"
