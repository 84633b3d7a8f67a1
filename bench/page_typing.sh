#!/usr/bin/env bash
# Keystroke to paint in the stack arena's fields and the board's address, in
# Chromium with the CPU slowed, and the DOM changes each key makes outside
# its own field.
# Usage: bench/page_typing.sh [build-dir]   (default build-release)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build-release}"
KELVANOR_WEB_DIR="$(cd "$build_dir/web" && pwd)" exec node bench/page_typing.mjs
