#!/usr/bin/env bash
# Installs what is missing, starts a PostgreSQL server on the loopback for the
# database tests, builds, and runs the whole test suite.
#
# VELORA_SANITIZE=1 builds into build-sanitize/ with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs the suite there: the first fault ends
# the program that made it, which fails its test. The fuzz entries run there
# only as ctest runs them (their seed corpus and a fixed number of inputs);
# the timed fuzzing of scripts/fuzz.sh is sanitized already and runs in the
# plain pass.
set -euo pipefail
cd "$(dirname "$0")/.."

VELORA_EXTRA_PACKAGES="postgresql" bash scripts/install-deps.sh
bash scripts/build.sh
if [ "${VELORA_SANITIZE:-0}" = "1" ]; then BUILD_DIR="${BUILD_DIR:-build-sanitize}"; else BUILD_DIR="${BUILD_DIR:-build}"; fi

# The database tests run against SQLite and, with this, PostgreSQL too.
if [ "$(id -u)" -eq 0 ] && command -v pg_createcluster >/dev/null; then
  eval "$(bash scripts/start-postgres.sh)"
fi

# LeakSanitizer stops the threads of the process it checks through ptrace; where
# a container refuses that, it fails every program instead of checking it.
leak_checks_work() {
  local dir out=""
  dir="$(mktemp -d)"
  printf '%s\n' '#include <cstdlib>' 'void *volatile kept;' \
    'int main() { kept = std::malloc(7); kept = nullptr; return 0; }' > "$dir/probe.cpp"
  g++ -fsanitize=address "$dir/probe.cpp" -o "$dir/probe" && out="$(ASAN_OPTIONS=detect_leaks=1 "$dir/probe" 2>&1 || true)"
  rm -rf "$dir"
  ! grep -qE 'LeakSanitizer has encountered a fatal error|does not work under ptrace' <<<"$out"
}

if [ "${VELORA_SANITIZE:-0}" = "1" ]; then
  leaks=1
  if ! leak_checks_work; then
    leaks=0
    echo "test: LeakSanitizer cannot run here; memory leaks are not checked" >&2
  fi
  # Set here, whatever the caller's environment holds, so that every fault fails the run.
  export ASAN_OPTIONS="halt_on_error=1:detect_leaks=$leaks:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  unset LSAN_OPTIONS
fi

cd "$BUILD_DIR"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel 2 --timeout 600

# The fuzz entries, each for a bounded time (FUZZ_SECONDS, default 45 s).
if [ "${VELORA_SANITIZE:-0}" != "1" ]; then
  bash "$OLDPWD/scripts/fuzz.sh"
fi
