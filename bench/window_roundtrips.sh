#!/usr/bin/env bash
# Round trips per second from the page to the backend and back, in the real
# window under Xvfb (the window-test build with its echo command).
# Usage: bench/window_roundtrips.sh <build dir>
set -euo pipefail
cd "$(dirname "$0")/.."
exec node bench/window_roundtrips.mjs "${1:-build-release}"
