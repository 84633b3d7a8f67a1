#!/usr/bin/env bash
# Runs the threaded backend suites (platform, ollama, evidence, command, mcp)
# of a thread-sanitizer build. A race report fails the suite; the
# suppressions name only GLib's own memory calls, whose locks the sanitizer
# cannot see.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build-tsan}"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/scripts/tsan.supp ${TSAN_OPTIONS:-}"
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" --timeout 1800 \
    -R '^kelvanor_(platform|ollama|evidence|command|mcp)_tests$'
