#!/usr/bin/env bash
# The Mac's first-run check on its Mac branches, run here against stand-ins
# for the Mac's tools (uname says Darwin; codesign, auval, lipo, arch,
# xcode-select, xcrun, xcodebuild, cmake and ninja as a Mac has them, or
# has them not), with bash in its 3.2 compatibility mode (macOS's /bin/bash
# is 3.2) and nothing else on the PATH. The Mac's build is played by the
# Linux build's module and tool. Each scenario checks its report's lines
# and the exit status.
#   check-on-mac-standins.sh LINUX_BUILD_DIR
# Needs an X display for the editors the measurements open (with-xvfb.sh).
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "$1" && pwd)"
fail() { echo "FAIL: $*"; exit 1; }

# Constructs macOS's bash 3.2 lacks, in the scripts a Mac runs.
mac_scripts=(scripts/check-on-mac scripts/build-macos scripts/install-macos tests/scripts/validator.sh tests/scripts/vst3sdk-root.sh)
for script in "${mac_scripts[@]}"; do
  if grep -nE 'declare -A|local -n|mapfile|readarray|\$\{[A-Za-z_]+(,,|\^\^)|&>>|\|&|;;&|coproc|wait -n' "$root/$script"; then
    fail "$script uses bash 4 (above), which macOS's bash 3.2 does not have"
  fi
done

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# The system's tools the scripts use, and nothing else (no cmake, no ninja).
system="$tmp/system"
mkdir "$system"
for tool in bash sh awk sed grep cat tr mktemp rm mkdir cp mv cmp wc od seq sleep tail head sort uniq ps env \
            dirname basename python3 chmod ls date true false id kill tee cut; do
  ln -s "$(command -v "$tool")" "$system/$tool"
done

# Stand-ins, written once; each scenario takes those it has.
standins="$tmp/standins"
mkdir "$standins"
standin() { # NAME BODY
  printf '#!/bin/bash\n%s\n' "$2" > "$standins/$1"
  chmod +x "$standins/$1"
}
standin uname 'case "${1:-}" in -s) echo Darwin ;; -m) echo arm64 ;; -r) echo 23.5.0 ;; *) echo Darwin ;; esac'
standin sw_vers 'echo 14.5'
standin xcode-select '[ "${1:-}" = -p ] && echo /Library/Developer/CommandLineTools'
standin xcrun 'case "$*" in
  "--find clang") echo /Library/Developer/CommandLineTools/usr/bin/clang ;;
  "clang --version") echo "Apple clang version 15.0.0 (clang-1500.3.9.4)"; echo "Target: arm64-apple-darwin23.5.0" ;;
  *) echo /Library/Developer/CommandLineTools/SDKs/MacOSX.sdk ;;
esac'
# The Command Line Tools have no xcodebuild of their own.
standin xcodebuild 'echo "xcode-select: error: tool '"'"'xcodebuild'"'"' requires Xcode, but active developer directory '"'"'/Library/Developer/CommandLineTools'"'"' is a command line tools instance" >&2; exit 1'
standin lipo '[ "$1" = -archs ] && echo "x86_64 arm64"'
standin codesign 'case "$1" in
  --verify) if [ -n "${CODESIGN_REFUSES:-}" ]; then echo "${@: -1}: code object is not signed at all" >&2; exit 1; fi ;;
  --display) echo "Identifier=com.tavok.ostrel.vst3" >&2; echo "Signature=adhoc" >&2 ;;
esac
exit 0'
standin spctl 'echo "$3: rejected" >&2; exit 3'
# Rosetta runs x86_64 code; without it arch cannot.
standin arch 'if [ -n "${NO_ROSETTA:-}" ]; then echo "arch: posix_spawnp: $2: Bad CPU type in executable" >&2; exit 1; fi
shift; exec "$@"'
# A studio Mac lists hundreds of units, slowly, as auval scans them: the
# rack's come early, so a reader that stops at its first match leaves auval
# writing into a closed pipe.
standin auval 'if [ "$1" = -a ]; then
  echo "    AU Validation Tool"
  for i in $(seq 100); do printf "aufx x%03d appl  -  Apple: Effect %d\n" "$i" "$i"; done
  if [ -z "${RACK_UNREGISTERED:-}" ]; then
    printf "aumu auge TVOK  -  tavok: Ostrel\naumu aug8 TVOK  -  tavok: Ostrel 16ch\n"
    printf "aumf aufx TVOK  -  tavok: Ostrel FX\naumf auf8 TVOK  -  tavok: Ostrel FX 16ch\n"
  fi
  sleep 0.3
  for i in $(seq 101 400); do printf "aumu s%03d Vndr  -  Vendor: Synth %d\n" "$i" "$i"; done
  exit 0
fi
echo "VALIDATING AUDIO UNIT: $*"; echo "AU VALIDATION SUCCEEDED."'
standin ninja 'exit 0'
# CMake: the native build made of the Linux build's files (the tool sees
# the Linux bundle whatever bundle it is given), and the SDK's own check
# for Xcode, which asks xcodebuild unless XCODE_VERSION is in the environment.
cat > "$standins/cmake" <<EOF
#!/bin/bash
echo "cmake \$*" >> "$tmp/cmake.log"
if [ "\$1" = -S ]; then
  out="\$4"
  mkdir -p "\$out"
  if [ "\$2" = . ]; then
    echo "VST3_SDK_ROOT:PATH=$tmp/vst3sdk" > "\$out/CMakeCache.txt"
    exit 0
  fi
  version="\${XCODE_VERSION:-\$(xcodebuild -version 2>/dev/null | sed -n 's/^Xcode //p')}"
  case " \$* " in *" -DXCODE_VERSION=\$version "*) ;; *) version="" ;; esac
  if [ -z "\$version" ] || [ "\${version%%.*}" -lt 9 ]; then
    echo "CMake Error at cmake/modules/SMTG_DetectPlatform.cmake:55 (message):" >&2
    echo "  [SMTG] XCode 9 or newer is required" >&2
    exit 1
  fi
  exit 0
fi
out="\$2"
case "\$out" in
  */native)
    mkdir -p "\$out/tools"
    cp "$build/Ostrel.vst3/Contents/x86_64-linux/Ostrel.so" "\$out/Ostrel"
    cp "$root/factory/Info.plist.in" "\$out/Info.plist"
    echo "[]" > "\$out/compile_commands.json"
    cat > "\$out/tools/ostrel-host" <<'TOOL'
#!/bin/bash
args=(); previous=""
for arg in "\$@"; do
  if [ "\$previous" = --bundle ]; then args+=("$build/Ostrel.vst3"); else args+=("\$arg"); fi
  previous="\$arg"
done
exec "$build/ostrel-host" "\${args[@]}"
TOOL
    chmod +x "\$out/tools/ostrel-host" ;;
  */validator)
    mkdir -p "\$out/bin/Release"
    printf '#!/bin/bash\necho "Result: 1000 tests passed, 0 tests failed"\n' > "\$out/bin/Release/validator"
    printf '#!/bin/bash\nexit 0\n' > "\$out/bin/Release/moduleinfotool"
    chmod +x "\$out/bin/Release/validator" "\$out/bin/Release/moduleinfotool" ;;
esac
EOF
chmod +x "$standins/cmake"

# Runs check-on-mac with the stand-ins given; the report in $tmp/NAME.out.
check() { # NAME STATUS_WANTED STANDIN... [-- VAR=VALUE...]
  local name="$1" want="$2"; shift 2
  local bin="$tmp/bin-$name"
  mkdir "$bin"
  while [ $# -gt 0 ] && [ "$1" != -- ]; do ln -s "$standins/$1" "$bin/$1"; shift; done
  [ $# -gt 0 ] && shift
  rm -rf "$tmp/out" "$tmp/home" "$tmp/cmake.log"
  mkdir -p "$tmp/home"
  env -i PATH="$bin:$system" HOME="$tmp/home" BASH_COMPAT=3.2 OSTREL_MACOS_OUT="$tmp/out" \
    OSTREL_CHECK_INSTANCES=2 ${DISPLAY:+DISPLAY="$DISPLAY"} "$@" \
    bash "$root/scripts/check-on-mac" > "$tmp/$name.out" 2>&1
  local status=$?
  [ "$status" -eq "$want" ] || { cat "$tmp/$name.out"; fail "$name: check-on-mac exited $status, want $want"; }
}
report_has() { # NAME LINE...
  local name="$1"; shift
  for line in "$@"; do
    grep -qF -- "  $line" "$tmp/$name.out" || { cat "$tmp/$name.out"; fail "$name: the report lacks '$line'"; }
  done
}
count() { # NAME STATUS
  grep -c "^  $2 " "$tmp/$1.out"
}

everything=(uname sw_vers xcode-select xcrun xcodebuild lipo codesign spctl arch auval cmake ninja)

# A Mac with the Command Line Tools alone, the rack registered among 400
# units, Rosetta installed: every step runs, in both slices, and passes.
check studio 0 "${everything[@]}"
report_has studio "PASS  prerequisites: the Command Line Tools, cmake, ninja" "PASS  native build" \
  "PASS  signature of the bundle's x86_64 slice" "PASS  signature of the bundle's arm64 slice" "PASS  signature of the tool" \
  "NOTE  Gatekeeper: the bundle is signed ad hoc" "NOTE  not installed for your hosts (the LOOK steps need it): bash scripts/install-macos" \
  "PASS  validator configured" "PASS  validator built" "PASS  validator, plain and -e, all four classes; moduleinfotool -validate" \
  "PASS  auval aumu auge TVOK" "PASS  auval aumf auf8 TVOK" \
  "PASS  render of 'Ostrel FX 16ch' (Mac, arm64): AudioOutput1 " "PASS  render of 'Ostrel FX 16ch' (Mac, x86_64 under Rosetta): AudioOutput1 " \
  "PASS  state saved and restored byte for byte (Mac, x86_64 under Rosetta" \
  "PASS  a state saved on Linux read (Mac, arm64): parameters 1 and 2 at 75.00 and 10.00 %" \
  "INFO  measure 'Ostrel 16ch', 2 instances (Mac, arm64, the system's placement, editors opened): wired every rack in " \
  "INFO  measure 'Ostrel FX', 2 instances (Mac, x86_64 under Rosetta, in the host's process where the extension allows it): wired every rack in "
grep -qF "memory of the host with every editor open" "$tmp/studio.out" || fail "studio: no memory figure with the editors open"
[ "$(count studio PASS)" -eq 24 ] || fail "studio: want 24 passed steps: $(cat "$tmp/studio.out")"
[ "$(count studio INFO)" -eq 16 ] || fail "studio: want 16 measurements (4 classes, 2 placements, 2 slices)"
[ "$(count studio FAIL)$(count studio SKIP)" = 00 ] || fail "studio: failed or skipped steps: $(cat "$tmp/studio.out")"
# The SDK's CMake got the Command Line Tools' version, and the bundle its moduleinfo.json.
grep -qF -- "-DXCODE_VERSION=15 " "$tmp/cmake.log" || fail "studio: the validator's configuration lacks the Xcode version"
cmp -s "$tmp/out/Ostrel.vst3/Contents/Resources/moduleinfo.json" "$build/Ostrel.vst3/Contents/Resources/moduleinfo.json" \
  || fail "studio: the bundle has not the factory's moduleinfo.json"

# The install for the user's hosts: the built bundle in place of an earlier
# copy, nothing of the copying left beside it; no bundle, a clear error.
install() { # [BUNDLE]
  env -i PATH="$tmp/bin-studio:$system" HOME="$tmp/home" BASH_COMPAT=3.2 OSTREL_MACOS_OUT="$tmp/out" \
    bash "$root/scripts/install-macos" "$@"
}
plugins="$tmp/home/Library/Audio/Plug-Ins/VST3"
mkdir -p "$plugins/Ostrel.vst3/Contents/MacOS" && echo old > "$plugins/Ostrel.vst3/Contents/MacOS/Ostrel"
install > /dev/null || fail "install-macos failed"
diff -r "$tmp/out/Ostrel.vst3" "$plugins/Ostrel.vst3" > /dev/null || fail "install-macos: the installed bundle is not the built one"
[ "$(ls -A "$plugins")" = Ostrel.vst3 ] || fail "install-macos left $(ls -A "$plugins") behind"
err=$(install "$tmp/nothing.vst3" 2>&1) && fail "install-macos of no bundle succeeded"
grep -qF "no bundle at $tmp/nothing.vst3" <<<"$err" || fail "install-macos of no bundle said: $err"

# A stock Mac: no Command Line Tools, no cmake, no ninja: each named with
# what gets it, and nothing else tried.
check bare 1 uname sw_vers lipo codesign spctl arch auval
report_has bare "FAIL  prerequisite: Apple's Command Line Tools (clang, the macOS SDK, git, python3): xcode-select --install" \
  "FAIL  prerequisite: cmake: python3 -m pip install --user cmake" "FAIL  prerequisite: ninja: python3 -m pip install --user ninja" \
  "SKIP  every other step: it needs the prerequisites above"
[ "$(count bare PASS)" -eq 0 ] || fail "bare: steps ran without their prerequisites"

# The rack not registered, no Rosetta: nothing fails, but what was not
# checked makes the run incomplete, and says how to register the rack.
check unregistered 2 "${everything[@]}" -- RACK_UNREGISTERED=1 NO_ROSETTA=1
report_has unregistered "SKIP  auval aumu auge TVOK: the rack's audio unit is not listed by auval -a: an audio-unit extension registers once its app has been opened" \
  "NOTE  x86_64 slice: not run (Rosetta is not installed: softwareupdate --install-rosetta --agree-to-license)" \
  "SKIP  renders, states and measurements (Mac, arm64): auval -a lists none of the rack's audio units"
[ "$(count unregistered FAIL)" -eq 0 ] || fail "unregistered: a step failed: $(cat "$tmp/unregistered.out")"

# codesign refuses every signature: each a failure, and the run fails.
check unsigned 1 "${everything[@]}" -- CODESIGN_REFUSES=1
report_has unsigned "FAIL  signature of the bundle's x86_64 slice: " "FAIL  signature of the bundle's arm64 slice: " \
  "FAIL  signature of the tool: " "PASS  render of 'Ostrel' (Mac, arm64)"
grep -qF "code object is not signed at all" "$tmp/unsigned.out" || fail "unsigned: the failure does not say why"
echo "check-on-mac on stand-ins: ok"
