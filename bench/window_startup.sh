#!/usr/bin/env bash
# Start-up time (session start until the page's scripts ran) and peak memory
# of the window, against WebKitGTK's MiniBrowser on the same page, both
# started by WebKitWebDriver under Xvfb so the driver's own cost cancels out.
# Usage: bench/window_startup.sh <build dir>
set -euo pipefail
cd "$(dirname "$0")/.."
exec node bench/window_startup.mjs "${1:-build-release}"
