#!/usr/bin/env bash
# Runs every test: backend executables, page modules, the page in Chromium and
# the real window under Xvfb, all registered with CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build}"
mkdir -p test-artifacts
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" --timeout 900
