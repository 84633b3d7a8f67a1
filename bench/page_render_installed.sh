#!/usr/bin/env bash
# Page render after "Analyser ce PC" at 0, 100, 250 and 500 installed models,
# in Chromium with the recording fake of the shell.
# Usage: bench/page_render_installed.sh [build-dir]   (default build-release)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build-release}"
KELVANOR_WEB_DIR="$(cd "$build_dir/web" && pwd)" exec node bench/page_render_installed.mjs
