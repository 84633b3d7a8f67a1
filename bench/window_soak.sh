#!/usr/bin/env bash
# The real window under Xvfb for half an hour (SOAK_SECONDS), every command
# of the table called in turn with valid, empty, huge and malformed
# arguments, over a large evidence ledger, with replies early and late and
# image model downloads stopped while their hub stalls. Prints the calls
# made, the deaths (the program or its page gone) and the program's memory
# at start and end. Not a test: run it by hand.
# Usage: bench/window_soak.sh <build dir>
set -euo pipefail
cd "$(dirname "$0")/.."
exec node bench/window_soak.mjs "${1:-build}"
