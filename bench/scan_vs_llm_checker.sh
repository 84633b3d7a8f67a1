#!/usr/bin/env bash
# Wall time and peak memory of one hardware scan: our scan (bench_machine_scan
# --print) against the hardware detector of the npm package llm-checker,
# installed only for this comparison into a temporary folder. Prints the
# figures and the ratios (theirs / ours). Usage: scan_vs_llm_checker.sh [build-dir] [runs]
set -uo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
runs="${2:-5}"
ours="$build/bench/bench_machine_scan"
if [ ! -x "$ours" ]; then
    echo "bench_machine_scan introuvable dans $build/bench (cmake --build $build --target bench_machine_scan)" >&2
    exit 1
fi
if [ ! -x /usr/bin/time ]; then
    echo "/usr/bin/time manquant (paquet Debian: time)" >&2
    exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# measure <label> <command...>: best wall seconds and largest peak RSS (KiB) over the runs.
measure() {
    local label="$1"
    shift
    local best="" peak=0
    for _ in $(seq "$runs"); do
        if ! /usr/bin/time -v -o "$work/time.txt" timeout 120 "$@" >"$work/out.txt" 2>"$work/err.txt"; then
            echo "$label: échec (voir la sortie ci-dessous)" >&2
            tail -5 "$work/err.txt" >&2
            return 1
        fi
        local wall rss
        wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,p,":"); s=0; for(i=1;i<=n;i++) s=s*60+p[i]; print s}' "$work/time.txt")
        rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
        if [ -z "$best" ] || awk "BEGIN{exit !($wall < $best)}"; then best="$wall"; fi
        if [ "$rss" -gt "$peak" ]; then peak="$rss"; fi
    done
    echo "$best $peak"
}

read -r our_wall our_rss < <(measure "bench_machine_scan" "$ours" --print) || exit 1
printf 'ours          : %8.3f s  %8d KiB\n' "$our_wall" "$our_rss"

if ! command -v npm >/dev/null 2>&1; then
    echo "llm-checker: npm absent, comparaison impossible; seuls nos chiffres sont donnés."
    exit 0
fi
if ! npm install --prefix "$work/llm" --no-audit --no-fund --silent llm-checker >"$work/npm.txt" 2>&1; then
    echo "llm-checker: installation impossible ($(tail -1 "$work/npm.txt")); seuls nos chiffres sont donnés."
    exit 0
fi
theirs="$work/llm/node_modules/.bin/llm-checker"
if ! read -r their_wall their_rss < <(measure "llm-checker hw-detect" "$theirs" hw-detect); then
    echo "llm-checker: hw-detect n'a pas répondu; seuls nos chiffres sont donnés."
    exit 0
fi
printf 'llm-checker   : %8.3f s  %8d KiB\n' "$their_wall" "$their_rss"
awk -v a="$their_wall" -v b="$our_wall" -v c="$their_rss" -v d="$our_rss" \
    'BEGIN { printf "ratio (eux/nous): temps x%.2f, mémoire x%.2f\n", (b > 0 ? a / b : 0), (d > 0 ? c / d : 0) }'
