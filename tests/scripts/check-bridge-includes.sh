#!/usr/bin/env bash
# The bridge folders stay portable: nothing Linux-only is included there.
set -euo pipefail
root="$1"
hits=$(grep -rnE '#\s*include\s*[<"](unistd\.h|dlfcn\.h|pthread\.h|sys/[^>"]*|linux/[^>"]*|X11/[^>"]*|xcb/[^>"]*|sched\.h|fcntl\.h|poll\.h|link\.h|elf\.h|pwd\.h|dirent\.h|semaphore\.h|signal\.h|features\.h|endian\.h|alloca\.h|malloc\.h|execinfo\.h|sys/epoll\.h|host/[^>"]*|platform/(src|linux|macos)/[^>"]*)[>"]' \
  "$root"/factory "$root"/processor "$root"/parameters "$root"/audiounit "$root"/editor || true)
if [ -n "$hits" ]; then
  echo "Linux-only or host-only includes in the bridge folders:"
  echo "$hits"
  exit 1
fi
echo "bridge includes ok"
