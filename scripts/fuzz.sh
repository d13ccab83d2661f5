#!/usr/bin/env bash
# Builds the fuzz entries of tests/fuzz and runs each one for FUZZ_SECONDS
# (default 45) seconds; fails when one of them finds an input that brings it
# down, and prints the inputs each one ran.
#
# With clang 14 and its runtime (installed here when missing) the entries are
# libFuzzer programs under AddressSanitizer and UndefinedBehaviorSanitizer, built
# into build-fuzz/. Without them, the same entries are built with g++ under the
# same sanitizers into build-fuzz-gcc/ and fed pseudo-random inputs and
# mutations of the seed corpus from a fixed seed (tests/fuzz/random_driver.cpp).
#
#   FUZZ_SECONDS=300 bash scripts/fuzz.sh
#   FUZZ_TARGETS="fuzz_ini_file" bash scripts/fuzz.sh    # only some entries
#   FUZZ_JOBS=1 bash scripts/fuzz.sh                     # one entry at a time (default: one per core)
#   FUZZ_ENGINE=random bash scripts/fuzz.sh              # the g++ build even where clang is at hand
#
# New inputs that reach new code stay in build-fuzz/fuzz-corpus/<entry>/ for the
# next run; an input that failed is written to build-fuzz/fuzz-artifacts/<entry>/.
set -euo pipefail
cd "$(dirname "$0")/.."

FUZZ_SECONDS="${FUZZ_SECONDS:-45}"
FUZZ_JOBS="${FUZZ_JOBS:-$(nproc)}"
FUZZ_ENGINE="${FUZZ_ENGINE:-auto}"

# The build needs what the station needs.
bash scripts/install-deps.sh

# clang and the libFuzzer runtime, when they can be had.
clang_packages=(clang-14 libclang-rt-14-dev)
if [ "$FUZZ_ENGINE" != "random" ]; then
  missing=()
  for p in "${clang_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    { $SUDO apt-get update && DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"; } ||
      echo "fuzz: clang could not be installed; the entries are fed random inputs instead" >&2
  fi
fi

libfuzzer_works() {
  command -v clang++-14 >/dev/null || return 1
  local dir
  dir="$(mktemp -d)"
  printf '%s\n' '#include <cstdint>' '#include <cstddef>' \
    'extern "C" int LLVMFuzzerTestOneInput(const uint8_t *, size_t) { return 0; }' > "$dir/probe.cpp"
  clang++-14 -fsanitize=fuzzer,address,undefined "$dir/probe.cpp" -o "$dir/probe" >/dev/null 2>&1
  local ok=$?
  rm -rf "$dir"
  return $ok
}

if [ "$FUZZ_ENGINE" = "random" ] || ! libfuzzer_works; then
  engine=random
  BUILD_DIR="${FUZZ_BUILD_DIR:-build-fuzz-gcc}"
  configure=(-DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=None -DVELORA_SANITIZE=ON
             "-DCMAKE_CXX_FLAGS=-O1 -g1 -D_GLIBCXX_ASSERTIONS" -DVELORA_FUZZ_LIBFUZZER=OFF)
else
  engine=libfuzzer
  BUILD_DIR="${FUZZ_BUILD_DIR:-build-fuzz}"
  # Everything instrumented for coverage, the entries linked with libFuzzer.
  configure=(-DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=None -DVELORA_SANITIZE=ON
             "-DCMAKE_CXX_FLAGS=-O1 -gline-tables-only -fsanitize=fuzzer-no-link -D_GLIBCXX_ASSERTIONS"
             -DVELORA_FUZZ_LIBFUZZER=ON)
fi

if [ -n "${FUZZ_TARGETS:-}" ]; then
  read -r -a targets <<< "$FUZZ_TARGETS"
else
  targets=()
  for f in tests/fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi

started=$(date +%s)
echo "fuzz: building ${targets[*]} with $engine into $BUILD_DIR"
cmake -S . -B "$BUILD_DIR" -G Ninja -DVELORA_BUILD_TESTS=ON -DVELORA_BUILD_BENCH=OFF "${configure[@]}" >/dev/null
cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target "${targets[@]}" >"$BUILD_DIR/fuzz-build.log" 2>&1 || {
  tail -n 50 "$BUILD_DIR/fuzz-build.log"
  exit 1
}
built=$(date +%s)
echo "fuzz: built in $((built - started)) s; running each entry for $FUZZ_SECONDS s, $FUZZ_JOBS at a time"

# Shorter allocation stacks and a smaller quarantine: the file readers allocate a lot.
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:malloc_context_size=10:quarantine_size_mb=64}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
root="$(pwd)"
bin="$(cd "$BUILD_DIR/tests/fuzz" && pwd)"
logs="$BUILD_DIR/fuzz-logs"
mkdir -p "$logs"

run_one() {
  local name="$1" seeds="tests/fuzz/corpus/${1#fuzz_}"
  local work="$BUILD_DIR/fuzz-corpus/$name" artifacts="$BUILD_DIR/fuzz-artifacts/$name/"
  mkdir -p "$work" "$artifacts"
  [ -d "$seeds" ] || seeds=""
  local t0 t1 rc=0
  t0=$(date +%s)
  if [ "$engine" = libfuzzer ]; then
    "$bin/$name" -max_total_time="$FUZZ_SECONDS" -print_final_stats=1 -timeout=30 -rss_limit_mb=2048 \
      -max_len=4096 -artifact_prefix="$artifacts" "$work" $seeds >"$logs/$name.log" 2>&1 || rc=$?
  else
    # A failing input is written to the current folder.
    (cd "$artifacts" && "$bin/$name" -max_total_time="$FUZZ_SECONDS" -seed="${FUZZ_SEED:-1}" -max_len=4096 \
      ${seeds:+"$root/$seeds"}) >"$logs/$name.log" 2>&1 || rc=$?
  fi
  t1=$(date +%s)
  echo "$rc $((t1 - t0))" > "$logs/$name.result"
}

running=0
for name in "${targets[@]}"; do
  if [ "$running" -ge "$FUZZ_JOBS" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_one "$name" &
  running=$((running + 1))
done
wait || true

failed=0
printf '%-28s %14s %8s  %s\n' "entry" "executions" "seconds" "result"
for name in "${targets[@]}"; do
  read -r rc secs < "$logs/$name.result"
  log="$logs/$name.log"
  if [ "$engine" = libfuzzer ]; then
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    [ -n "$execs" ] || execs=$(grep -o '^#[0-9]*' "$log" | tail -n 1 | tr -d '#')
  else
    execs=$(sed -n 's/^random_driver: \([0-9]*\) inputs.*/\1/p' "$log" | tail -n 1)
  fi
  if [ "$rc" -eq 0 ]; then
    result="ok"
  else
    result="FAILED (exit $rc, log $log)"
    failed=1
  fi
  printf '%-28s %14s %8s  %s\n' "$name" "${execs:-?}" "$secs" "$result"
done

if [ "$failed" -ne 0 ]; then
  for name in "${targets[@]}"; do
    read -r rc _ < "$logs/$name.result"
    [ "$rc" -eq 0 ] && continue
    echo "---- $name ----"
    grep -E 'ERROR|SUMMARY|runtime error|fuzz_[a-z_]*: |Test unit written|failing input written' "$logs/$name.log" | head -n 20 || true
  done
fi
echo "fuzz: done in $(($(date +%s) - started)) s"
exit "$failed"
