#!/usr/bin/env bash
# Page bootstrap benchmark: size of the bundled page scripts and the time from
# navigation to the end of the main script's bootstrap in Chromium.
# Usage: bench/page_bootstrap.sh [build-dir]   (default build-release)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build-release}"
KELVANOR_WEB_DIR="$(cd "$build_dir/web" && pwd)" exec node bench/page_bootstrap.mjs
