#!/usr/bin/env bash
# The module exports exactly its entry points; the platform library only its own API.
set -euo pipefail
module="$1"
platform="$2"

exports=$(nm -D --defined-only "$module" | awk '{print $3}' | sort | tr '\n' ' ')
expected="GetPluginFactory ModuleEntry ModuleExit bundleEntry bundleExit "
if [ "$exports" != "$expected" ]; then
  echo "module exports: $exports"
  echo "expected:       $expected"
  exit 1
fi

leaks=$(nm -DC --defined-only "$platform" | awk '{ $1=""; $2=""; print }' \
  | grep -v -E '^ +(NS|AV|AU|dispatch_|platform::|vtable for (platform::|NS|AV|AU)|typeinfo (name )?for (platform::|NS|AV|AU))' || true)
if [ -n "$leaks" ]; then
  echo "platform library exports more than its API:"
  echo "$leaks"
  exit 1
fi
echo "exports ok"
