#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang in build/fuzz and runs each one for a fixed
# number of inputs from a fixed seed, so that a reader that breaks on damaged bytes fails the
# tests. FUZZ_RUNS changes the number (default 20000); JOBS the build's parallelism and how
# many targets run at once.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${FUZZ_RUNS:-20000}
jobs=${JOBS:-$(nproc)}
generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi

CC=clang CXX=clang++ cmake -S . -B build/fuzz "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQZ_TESTS=OFF -DQZ_FUZZ=ON >/dev/null
targets=()
for source in fuzz/*_fuzzer.cpp; do
  name=$(basename "$source" _fuzzer.cpp)
  targets+=("fuzz_$name")
done
# The demo data's binary files are seeds too (fuzz/seeds.txt): made here when the build has not.
cmake --build build/fuzz -j "$jobs" --target "${targets[@]}" qz_demo_data

# What a failing run finds (crash-*, leak-*, timeout-*) is kept in build/fuzz/artifacts, never in
# the tree.
artifacts=build/fuzz/artifacts
mkdir -p "$artifacts"

# Runs one target from its seeds; prints its summary, or its whole log when it fails.
run_target() {
  local target=$1 name=${1#fuzz_} log seeds="" patterns pattern file
  local extra=()
  log=$(mktemp)
  # A target's dictionary (fuzz/<name>.dict) and seeds (fuzz/corpus/<name>, copied: libFuzzer
  # writes what it finds into its first corpus folder) are used when they exist.
  if [[ -f "fuzz/$name.dict" ]]; then extra+=(-dict="fuzz/$name.dict"); fi
  patterns=$(awk -v target="$name" '$1 == target { print $2 }' fuzz/seeds.txt)
  if [[ -d "fuzz/corpus/$name" || -n "$patterns" ]]; then
    seeds=$(mktemp -d)
    if [[ -d "fuzz/corpus/$name" ]]; then cp "fuzz/corpus/$name/"* "$seeds/"; fi
    for pattern in $patterns; do
      for file in $pattern; do
        if [[ -f "$file" ]]; then cp "$file" "$seeds/$(echo "$file" | tr / _)"; fi
      done
    done
    extra+=("$seeds")
  fi
  local status=0
  "build/fuzz/fuzz/$target" -runs="$runs" -seed=1 -max_len=4096 \
    -artifact_prefix="$artifacts/$name-" "${extra[@]}" >"$log" 2>&1 || status=$?
  if [[ $status -ne 0 ]]; then
    { cat "$log"; echo "$target: failed"; } >&2
  else
    echo "$target: $(grep -E '^Done' "$log")"
  fi
  rm -f "$log"
  if [[ -n "$seeds" ]]; then rm -rf "$seeds"; fi
  return $status
}

# The targets run side by side, as many at a time as the build's jobs; each one is still the
# same fixed run from its fixed seed.
running=0
failed=0
for target in "${targets[@]}"; do
  run_target "$target" &
  running=$((running + 1))
  if [[ $running -ge $jobs ]]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [[ $running -gt 0 ]]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit $failed
