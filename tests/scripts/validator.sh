#!/usr/bin/env bash
# Runs the SDK's moduleinfotool -validate on a bundle, then the VST 3 SDK's
# validator in each mode given.
#   tests/scripts/validator.sh [--asan] [--arch ARCH] BUNDLE MODE...
# A MODE is the validator's options as one word ("" plain, "-e", "-l -e").
# --asan: the bundle is address-sanitized; the sanitizer's runtime is loaded
# into the (uninstrumented) validator first, and moduleinfotool is not run
# (the plain bundle's run checks the same classes).
# --arch: both tools run in that architecture (macOS: arch -ARCH), loading
# the bundle's slice of it.
#
# The validator is VST3_VALIDATOR when that names one (moduleinfotool is
# VST3_MODULEINFOTOOL, else the one beside it); otherwise both are built from
# the SDK archive beside the project (see vst3sdk-root.sh), once per archive.
# Without either it says that it skipped, and succeeds.
# Prints one line per tool run: "moduleinfotool -validate on BUNDLE: ..." and
# "validator MODE on BUNDLE: RESULT"; a failure prints the failing tests with
# the module's log lines around them, and the status is 1. A tool that could
# not run is a failure too, named with what builds it.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"

asan=0
run=()
while [ $# -gt 0 ]; do
  case "$1" in
    --asan) asan=1; shift ;;
    --arch) run=(arch "-$2"); shift 2 ;;
    *) break ;;
  esac
done
bundle="$1"; shift

validator="${VST3_VALIDATOR:-}"
if [ -z "$validator" ]; then
  if ! sdk=$(bash "$root/tests/scripts/vst3sdk-root.sh" 2>/dev/null); then
    echo "VST 3 validator skipped: no validator (VST3_VALIDATOR) and no SDK archive ($(bash "$root/tests/scripts/vst3sdk-root.sh" 2>&1 || true))"
    exit 0
  fi
  # Built once per unpacked SDK.
  validator="$sdk/build/bin/Release/validator"
  VST3_MODULEINFOTOOL="$sdk/build/bin/Release/moduleinfotool"
  if [ ! -x "$validator" ] || [ ! -x "$VST3_MODULEINFOTOOL" ]; then
    echo "building the VST 3 validator and moduleinfotool from the SDK at $sdk (a minute or two, once)"
    cmake -S "$sdk" -B "$sdk/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
      -DSMTG_ENABLE_VSTGUI_SUPPORT=OFF -DSMTG_ADD_VSTGUI=OFF \
      -DSMTG_ENABLE_VST3_PLUGIN_EXAMPLES=OFF -DSMTG_RUN_VST_VALIDATOR=OFF \
      -DSMTG_CREATE_MODULE_INFO=OFF > "$sdk/validator-build.log" 2>&1 \
      && cmake --build "$sdk/build" --target validator moduleinfotool >> "$sdk/validator-build.log" 2>&1 \
      || { tail -30 "$sdk/validator-build.log"; echo "the VST 3 validator did not build (whole log: $sdk/validator-build.log)"; exit 1; }
  fi
fi

preload=""
if [ "$asan" = 1 ]; then
  preload="$(clang++-14 -print-file-name=libclang_rt.asan-x86_64.so)"
fi

status=0
moduleinfotool="${VST3_MODULEINFOTOOL:-$(dirname "$validator")/moduleinfotool}"
if [ "$asan" = 1 ]; then
  echo "moduleinfotool -validate on $bundle: not run on the address-sanitized bundle (the plain bundle's run checks the same classes)"
elif [ ! -e "$bundle/Contents/Resources/moduleinfo.json" ]; then
  echo "moduleinfotool -validate on $bundle: FAILED: the bundle has no Contents/Resources/moduleinfo.json"
  status=1
elif [ ! -x "$moduleinfotool" ]; then
  echo "moduleinfotool -validate on $bundle: NOT RUN: no moduleinfotool at $moduleinfotool (the SDK builds it: cmake --build SDK_BUILD_FOLDER --target moduleinfotool)"
  status=1
elif out=$(${run[@]+"${run[@]}"} "$moduleinfotool" -validate -path "$bundle" 2>&1); then
  echo "moduleinfotool -validate on $bundle: the moduleinfo.json matches the factory"
else
  echo "moduleinfotool -validate on $bundle: FAILED: $out"
  status=1
fi

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
# The validator reads and writes presets under the home folder.
mkdir -p "$logs/home"
for mode in "$@"; do
  log="$logs/run.log"
  # shellcheck disable=SC2086 # a mode is several options
  if env HOME="$logs/home" ${preload:+LD_PRELOAD="$preload"} ${run[@]+"${run[@]}"} "$validator" $mode "$bundle" > "$log" 2>&1; then ok=1; else ok=0; fi
  result=$(grep -E '^Result: ' "$log" | tail -1 || true)
  # A run that ends in a failure (a crash after its result) never reads as passed.
  [ "$ok" = 1 ] || result="${result:+$result; }FAILED: the validator exited with a failure"
  echo "validator ${mode:-(plain)}$([ "$asan" = 1 ] && echo ', address-sanitized') on $bundle: ${result#Result: }"
  if [ "$ok" = 1 ] && [[ "$result" =~ \ 0\ tests\ failed$ ]]; then
    continue
  fi
  status=1
  echo "---- failing tests, with the module's log lines around them ----"
  # A test's section runs from its "[Name]" line to "[Failed]"; module log
  # lines (the system log's timestamped lines) may start mid-line.
  awk '
    /^\[[^]]+\]$/ && $0 != "[Succeeded]" && $0 != "[Failed]" { name = $0; n = 0; delete section }
    { section[n++] = $0 }
    $0 == "[Failed]" { print name; for (i = 0; i < n; i++) if (section[i] ~ /Error|ERROR|[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9:.]+ [^ ]+\[/) print "  " section[i]; print "" }
  ' "$log"
  if [ -z "$result" ]; then
    echo "---- the run ended without a result; its last lines ----"
    tail -40 "$log"
  fi
done
exit $status
