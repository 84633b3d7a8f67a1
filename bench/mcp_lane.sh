#!/usr/bin/env bash
# The action lane's report-export prepare on a lane holding a 2 MiB frozen
# report, against a get of a request on the same lane (the same server road
# without the plan): sequential SDK calls over several lane sessions.
# Usage: bench/mcp_lane.sh <build dir>
set -euo pipefail
cd "$(dirname "$0")/.."
exec node bench/mcp_lane.mjs "${1:-build-release}"
