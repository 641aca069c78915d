#!/usr/bin/env bash
# Fuzzes the parsers with libFuzzer:  scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]
# Builds the targets with clang-16 under ASan + UBSan in build-fuzz/ and runs each (all of
# fuzz/seeds/ by default) for the given time (default 60 s), starting from its seeds and the
# working corpus it grew before (build-fuzz/corpus/TARGET), with its dictionary where there is one.
# An input that crashes, runs longer than 10 s or needs more than 2 GB is kept in
# build-fuzz/artifacts/TARGET/ and fails the run; copy it to fuzz/regressions/TARGET/ once fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
scripts/setup.sh
echo "fuzz: building the targets in build-fuzz/ (clang-16; a first build takes about 15 minutes)" >&2
CXX=clang++-16 scripts/build.sh build-fuzz -DVISTREL_FUZZ=ON -DVISTREL_BUILD_BENCH=OFF \
  -DVISTREL_BUILD_PYTHON=OFF
targets=("$@")
if ((${#targets[@]} == 0)); then
  mapfile -t targets < <(ls fuzz/seeds)
fi
failed=()
for t in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$t
  artifacts=build-fuzz/artifacts/$t
  mkdir -p "$corpus" "$artifacts"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384
           -artifact_prefix="$artifacts/" -print_final_stats=1)
  [ -f "fuzz/dicts/$t.dict" ] && options+=(-dict="fuzz/dicts/$t.dict")
  echo "fuzz: $t for ${seconds} s" >&2
  if ! "build-fuzz/fuzz/fuzz_$t" "${options[@]}" "$corpus" "fuzz/seeds/$t" >"build-fuzz/$t.log" 2>&1; then
    failed+=("$t")
    tail -n 60 "build-fuzz/$t.log" >&2
  fi
  grep -E "^#[0-9]+.*(DONE|pulse)" "build-fuzz/$t.log" | tail -n 1 >&2 || true
  grep -E "stat::(number_of_executed_units|average_exec_per_sec)" "build-fuzz/$t.log" >&2 || true
done
if ((${#failed[@]})); then
  echo "fuzz: findings in ${failed[*]} (inputs in build-fuzz/artifacts/)" >&2
  exit 1
fi
echo "fuzz: no findings" >&2
