#!/usr/bin/env bash
# Model scoring benchmark: the arena ranking and winners, and a private pack
# evaluation, each against JSON.parse of the same answer text.
# Usage: bench/model_scoring.sh [build-dir]   (the page sources are read directly)
set -euo pipefail
cd "$(dirname "$0")/.."
exec node bench/model_scoring.mjs
