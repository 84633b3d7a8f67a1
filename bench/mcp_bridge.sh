#!/usr/bin/env bash
# Sequential small tools/call latency and throughput of our capability bridge
# against the MCP SDK's own JSON-response example server, through the same SDK
# client; then a tools/call of the passport on a 1 MiB snapshot against the
# prepared GET /v1/capabilities of the same snapshot.
# Usage: bench/mcp_bridge.sh <build dir>
set -euo pipefail
cd "$(dirname "$0")/.."
exec node bench/mcp_bridge.mjs "${1:-build-release}"
