#!/usr/bin/env bash
# Page redraw after a benchmark: click on the benchmark button to the page
# drawn again, in Chromium, with the shell's recording fake.
# Usage: bench/page_benchmark_redraw.sh [build-dir]   (default build-release)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build-release}"
KELVANOR_WEB_DIR="$(cd "$build_dir/web" && pwd)" exec node bench/page_benchmark_redraw.mjs
