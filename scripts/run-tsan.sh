#!/usr/bin/env bash
# Runs the threaded backend suites (platform, ollama, evidence, command, mcp)
# of a thread-sanitizer build. A race report fails the suite. No report is
# suppressed: where a library hands data over under a lock the sanitizer
# cannot see (GLib's main-loop queue), our code states the hand-over itself.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build-tsan}"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" --timeout 1800 \
    -R '^kelvanor_(platform|ollama|evidence|command|mcp)_tests$'
