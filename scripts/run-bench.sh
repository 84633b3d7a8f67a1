#!/usr/bin/env bash
# Runs every benchmark program built under bench/ and prints its report.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build-release}"
for b in "$build_dir"/bench/bench_*; do
    [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    "$b"
done
for s in bench/*.sh; do
    [ -f "$s" ] || continue
    echo "== $(basename "$s")"
    bash "$s" "$build_dir"
done
