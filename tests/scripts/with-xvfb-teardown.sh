#!/usr/bin/env bash
# with-xvfb.sh ends with its command, also where the server it started
# ignores the SIGTERM it is asked to end with.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
fake="$(mktemp -d)"
trap 'rm -rf "$fake"' EXIT
# A server that says its display and then ignores SIGTERM.
cat > "$fake/Xvfb" <<'SERVER'
#!/bin/bash
trap '' TERM
echo 99 >&3
exec 3>&-
while :; do sleep 0.1; done
SERVER
chmod +x "$fake/Xvfb"
start=$(date +%s)
out=$(PATH="$fake:$PATH" timeout -k 2 20 bash "$here/with-xvfb.sh" bash -c 'echo "display $DISPLAY"; exit 3' 2>&1)
status=$?
took=$(($(date +%s) - start))
[ "$status" -eq 3 ] || { echo "FAIL: with-xvfb.sh exited $status, want the command's 3 ($out)"; exit 1; }
[ "$out" = "display :99" ] || { echo "FAIL: the command saw '$out'"; exit 1; }
[ "$took" -le 10 ] || { echo "FAIL: with-xvfb.sh took $took s to end"; exit 1; }
echo "with-xvfb.sh ends with a server that ignores SIGTERM: ok ($took s)"
