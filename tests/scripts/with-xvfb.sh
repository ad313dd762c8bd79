#!/usr/bin/env bash
# Runs a command on a private, headless X server (Xvfb).
set -uo pipefail
dir=$(mktemp -d)
# -noreset: with no other client, a server that resets when its last client
# leaves refuses the next one for a moment (a desktop always has clients).
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/log" &
server=$!
# Xvfb may miss the SIGTERM (seen: it went on waiting, and so did the test
# run): asked to end, then made to.
stop_server() {
  kill "$server" 2>/dev/null
  for _ in $(seq 40); do
    kill -0 "$server" 2>/dev/null || break
    sleep 0.05
  done
  kill -KILL "$server" 2>/dev/null
  wait "$server" 2>/dev/null
}
trap 'stop_server; rm -rf "$dir"' EXIT
for _ in $(seq 200); do
  [ -s "$dir/display" ] && break
  kill -0 $server 2>/dev/null || { echo "Xvfb did not start:"; cat "$dir/log"; exit 1; }
  sleep 0.05
done
export DISPLAY=":$(head -n1 "$dir/display")"
"$@"
