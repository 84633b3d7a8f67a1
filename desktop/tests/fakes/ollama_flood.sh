#!/bin/sh
# Stands in for an Ollama tool whose pull redraws its progress bar without
# pause: FAKE_FLOOD_LINES distinct progress lines (default 20000) separated by
# carriage returns, as fast as the pipe takes them, then a normal end.
case "$1" in
pull)
    awk -v n="${FAKE_FLOOD_LINES:-20000}" 'BEGIN {
        for (i = 1; i <= n; i++) printf "pulling 8eeb52dfb3bb... %d/%d\r", i, n
        printf "\nsuccess\n"
    }'
    ;;
*)
    echo "unknown command" >&2
    exit 2
    ;;
esac
