#!/bin/sh
# Stands in for an Ollama tool that leaves a process behind in its group and
# exits normally: the answer says success while the grandchild would run on.
# The group id (this shell's pid) goes to $FAKE_OLLAMA_GROUPS, the
# grandchild's pid to $FAKE_OLLAMA_PIDS, so tests can look for survivors and
# end them.
[ -n "$FAKE_OLLAMA_GROUPS" ] && echo $$ >> "$FAKE_OLLAMA_GROUPS"
sleep 3602 &
[ -n "$FAKE_OLLAMA_PIDS" ] && echo $! >> "$FAKE_OLLAMA_PIDS"
case "$1" in
pull) echo "pulling manifest"; echo "success" ;;
run) echo "Bonjour depuis le modèle." ;;
rm) ;;
*) echo "unknown command" >&2; exit 2 ;;
esac
exit 0
