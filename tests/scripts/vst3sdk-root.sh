#!/usr/bin/env bash
# Prints the root of Steinberg's VST 3 SDK as released, unpacked from the
# archive beside the project (VST3_SDK_ARCHIVE, by default
# ../shared/vst3sdk/vst3sdk-3.7.14.tar.gz) under build/vst3sdk/, once per
# archive: an unchanged archive reuses the folder. Without the archive it
# prints nothing and exits with 3.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
archive="${VST3_SDK_ARCHIVE:-$root/../shared/vst3sdk/vst3sdk-3.7.14.tar.gz}"
if [ ! -f "$archive" ]; then
  echo "no VST 3 SDK archive at $archive" >&2
  exit 3
fi
# GNU's sha256sum; macOS has shasum instead.
if command -v sha256sum > /dev/null; then
  sum=$(sha256sum "$archive" | cut -c1-16)
else
  sum=$(shasum -a 256 "$archive" | cut -c1-16)
fi
sdk="$root/build/vst3sdk/$sum"
if [ ! -f "$sdk/.unpacked" ]; then
  rm -rf "$sdk"
  mkdir -p "$sdk"
  tar -xzf "$archive" -C "$sdk"
  touch "$sdk/.unpacked"
fi
echo "$sdk"
