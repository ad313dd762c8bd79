#!/usr/bin/env bash
# The Mac's first-run check and install on their Mac branches, run here
# against stand-ins for the Mac's tools (uname says Darwin; sysctl, codesign,
# spctl, auval, lipo, arch, pluginkit, plutil, ps, xcode-select, xcrun,
# xcodebuild, cmake and ninja as a Mac has them, or has them not) and
# nothing else on the PATH. The Mac's build is played by the Linux build's
# module and tool. Each scenario checks its report's lines and exit status.
#   check-on-mac-standins.sh LINUX_BUILD_DIR
# The scripts run under macOS's shell: a real bash 3.2 where OSTREL_BASH32
# names one, else this bash in its 3.2 compatibility mode, which keeps some
# of bash 5's leniency; bash32_scan.py finds what that mode lets through.
# Needs an X display for the editors the measurements open (with-xvfb.sh).
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "$1" && pwd)"
fail() { echo "FAIL: $*"; exit 1; }

mac_scripts=(scripts/check-on-mac scripts/build-macos scripts/install-macos tests/scripts/validator.sh tests/scripts/vst3sdk-root.sh)
(cd "$root" && python3 tests/scripts/bash32_scan.py "${mac_scripts[@]}") || fail "the scripts above use what macOS's bash 3.2 does not run"

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# The scan finds each construct it names.
printf 'set -u\nlist=()\nwords=($(true))\necho "${list[@]}" ${list[@]+"${list[@]}"} ${words[*]} ${list[-1]}\ndeclare -A map\n' > "$tmp/fixture.sh"
printf '[[ -v name ]]\necho ${name@Q}\ndeclare -g name\nshopt -s lastpipe\n' >> "$tmp/fixture.sh"
printf 'set -o nounset\nempty=()\necho "${empty[@]}"\n' > "$tmp/fixture-o.sh"
found="$(python3 "$root/tests/scripts/bash32_scan.py" "$tmp/fixture.sh" "$tmp/fixture-o.sh")" && fail "the scan passed its fixtures"
for what in "fixture.sh:4: \"\${list[@]}\" of an array that may be empty" "fixture.sh:4: \"\${words[@]}\" of an array that may be empty" \
            "fixture.sh:4: a negative subscript" "fixture.sh:5: a bash 4 construct" "fixture.sh:6: a bash 4 construct" \
            "fixture.sh:7: a bash 4 construct" "fixture.sh:8: a bash 4 construct" "fixture.sh:9: a bash 4 construct" \
            "fixture-o.sh:3: \"\${empty[@]}\" of an array that may be empty"; do
  grep -qF "$what" <<<"$found" || fail "the scan missed '$what': $found"
done

# The system's tools the scripts use, and nothing else (no cmake, no ninja).
system="$tmp/system"
mkdir "$system"
for tool in bash sh awk sed grep cat tr mktemp rm mkdir cp mv cmp wc od seq sleep tail head sort uniq env \
            dirname basename python3 chmod ls date true false id kill tee cut find diff; do
  ln -s "$(command -v "$tool")" "$system/$tool"
done
# Debian's own python3 (a version manager's shim needs the HOME it was set up in).
[ -x /usr/bin/python3 ] && ln -sf /usr/bin/python3 "$system/python3"
compat=(BASH_COMPAT=3.2)
if [ -n "${OSTREL_BASH32:-}" ]; then
  "$OSTREL_BASH32" -c '[ "${BASH_VERSINFO[0]}.${BASH_VERSINFO[1]}" = 3.2 ]' || fail "OSTREL_BASH32=$OSTREL_BASH32 is not bash 3.2"
  ln -sf "$OSTREL_BASH32" "$system/bash"
  compat=()
fi
mac_env() { # VAR=VALUE... COMMAND...: the environment of a Mac's shell
  env -i PATH="$bin:$system" HOME="$tmp/home" ${compat[@]+"${compat[@]}"} OSTREL_MACOS_OUT="$tmp/out" \
    OSTREL_CHECK_INSTANCES=2 OSTREL_CHECK_HOLD=0.2 ${DISPLAY:+DISPLAY="$DISPLAY"} "$@"
}

# The rack's extension, as pluginkit and ps see it: a path with spaces.
appex="$tmp/Applications/Ostrel Rack.app/Contents/PlugIns/Ostrel Rack AU.appex"
mkdir -p "$appex/Contents"
cat > "$appex/Contents/Info.plist" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>NSExtension</key><dict><key>NSExtensionAttributes</key><dict>
<key>AudioComponents</key><array><dict><key>manufacturer</key><string>TVOK</string><key>subtype</key><string>auge</string></dict></array>
</dict></dict></dict></plist>
EOF

# Stand-ins, written once; each scenario takes those it has.
standins="$tmp/standins"
mkdir "$standins"
standin() { # NAME BODY
  printf '#!/bin/bash\n%s\n' "$2" > "$standins/$1"
  chmod +x "$standins/$1"
}
standin uname 'case "${1:-}" in -s) echo Darwin ;; -m) echo "${UNAME_M:-arm64}" ;; -r) echo 23.5.0 ;; *) echo Darwin ;; esac'
standin sw_vers 'echo 14.5'
standin sysctl '[ "$*" = "-n hw.optional.arm64" ] && { [ -n "${INTEL:-}" ] && echo 0 || echo 1; }'
standin xcode-select '[ "${1:-}" = -p ] && echo "${DEVELOPER_DIR_SELECTED:-/}"'
standin xcrun 'if [ -n "${LICENCE_UNACCEPTED:-}" ]; then
  echo "You have not agreed to the Xcode license agreements. You must agree to both license agreements below in order to use Xcode." >&2
  echo "Hit the Enter key to view the license agreements at '"'"'/Applications/Xcode.app/Contents/Resources/English.lproj/License.rtf'"'"'" >&2; exit 69
fi
case "$*" in
  "--find clang") echo /Library/Developer/CommandLineTools/usr/bin/clang ;;
  "clang --version") echo "Apple clang version 15.0.0 (clang-1500.3.9.4)"; echo "Target: arm64-apple-darwin23.5.0" ;;
  "stapler validate "*) if [ -n "${STAPLED:-}" ]; then echo "The validate action worked!"; else echo "$3 does not have a ticket stapled to it." >&2; exit 65; fi ;;
  *) echo /Library/Developer/CommandLineTools/SDKs/MacOSX.sdk ;;
esac'
# The Command Line Tools have no xcodebuild of their own.
standin xcodebuild 'echo "xcode-select: error: tool '"'"'xcodebuild'"'"' requires Xcode, but active developer directory '"'"'/Library/Developer/CommandLineTools'"'"' is a command line tools instance" >&2; exit 1'
standin lipo 'if [ -n "${LIPO_FAILS:-}" ]; then echo "fatal error: lipo: can'"'"'t figure out the architecture type of: $2" >&2; exit 1; fi
[ -n "${LIPO_EMPTY:-}" ] && exit 0
[ "$1" = -archs ] && echo "x86_64 arm64"'
standin codesign 'case "$1" in
  --verify) if [ -n "${CODESIGN_REFUSES:-}" ]; then echo "${@: -1}: code object is not signed at all" >&2; exit 1; fi ;;
  --display) echo "Identifier=com.tavok.ostrel.vst3" >&2
    if [ -n "${DEVELOPER_ID:-}" ]; then
      printf "Authority=Developer ID Application: Tavok (TEAM123456)\nAuthority=Developer ID Certification Authority\nAuthority=Apple Root CA\nTimestamp=3 Jan 2027\n" >&2
    else echo "Signature=adhoc" >&2; fi ;;
esac
exit 0'
standin spctl 'if [ -n "${NOTARISED:-}" ]; then echo "$4: accepted" >&2; echo "source=Notarized Developer ID" >&2; exit 0; fi
echo "$4: rejected" >&2; [ -n "${DEVELOPER_ID:-}" ] && echo "source=Unnotarized Developer ID" >&2; exit 3'
# Rosetta runs x86_64 code; without it arch cannot; an Intel Mac runs no arm64.
standin arch 'if [ "$1" = -x86_64 ] && [ -n "${NO_ROSETTA:-}" ]; then echo "arch: posix_spawnp: $2: Bad CPU type in executable" >&2; exit 1; fi
echo "$1 $2" >> "$ARCH_LOG"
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
standin pluginkit "[ \"\$*\" = '-m -v -p com.apple.AudioUnit-UI' ] || exit 0
printf '     com.tavok.ostrel.rack.au(2.1)\t6F2B0C1E-0000-4000-8000-000000000001\t2026-11-02 10:00:00 +0000\t%s\n' '$appex'
printf '     com.vendor.other(1.0)\t6F2B0C1E-0000-4000-8000-000000000002\t2026-11-02 10:00:00 +0000\t/Applications/Other.app/Contents/PlugIns/Other.appex\n'"
standin plutil '[ "$1 $2 $3 $4" = "-convert xml1 -o -" ] && exec cat "$5"; exit 1'
# The rack's extension runs (launched before the check: it is counted in
# every run, not only in the first that saw it start).
standin ps "printf '    1  9000 /sbin/launchd\n  412 20480 %s/Contents/MacOS/Ostrel Rack AU\n  413  5120 /Applications/Other.app/Contents/MacOS/Other\n' '$appex'"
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
    cp "$tmp/ostrel-host" "\$out/tools/ostrel-host" ;;
  */validator)
    mkdir -p "\$out/bin/Release"
    printf '#!/bin/bash\necho "Result: 1000 tests passed, 0 tests failed"\n[ -z "\${VALIDATOR_CRASHES:-}" ] || exit 139\n' > "\$out/bin/Release/validator"
    chmod +x "\$out/bin/Release/validator"
    if [ -z "\${NO_MODULEINFOTOOL:-}" ]; then
      printf '#!/bin/bash\nexit 0\n' > "\$out/bin/Release/moduleinfotool"
      chmod +x "\$out/bin/Release/moduleinfotool"
    fi ;;
esac
EOF
chmod +x "$standins/cmake"
cat > "$tmp/ostrel-host" <<EOF
#!/bin/bash
args=(); previous=""
for arg in "\$@"; do
  if [ "\$previous" = --bundle ]; then args+=("$build/Ostrel.vst3"); else args+=("\$arg"); fi
  previous="\$arg"
done
exec "$build/ostrel-host" "\${args[@]}"
EOF
chmod +x "$tmp/ostrel-host"

# Runs check-on-mac with the stand-ins given; the report in $tmp/NAME.out,
# the architectures arch was asked for in $tmp/NAME.arch.
check() { # NAME STATUS_WANTED STANDIN... [-- VAR=VALUE... [-- OPTION...]]
  local name="$1" want="$2"; shift 2
  bin="$tmp/bin-$name"
  mkdir "$bin"
  while [ $# -gt 0 ] && [ "$1" != -- ]; do ln -s "$standins/$1" "$bin/$1"; shift; done
  [ $# -gt 0 ] && shift
  local vars=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do vars+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  rm -rf "$tmp/out" "$tmp/home" "$tmp/cmake.log"
  mkdir -p "$tmp/home"
  mac_env ARCH_LOG="$tmp/$name.arch" ${vars[@]+"${vars[@]}"} bash "$root/scripts/check-on-mac" "$@" > "$tmp/$name.out" 2>&1
  local status=$?
  [ "$status" -eq "$want" ] || { cat "$tmp/$name.out"; fail "$name: check-on-mac exited $status, want $want"; }
}
report_has() { # NAME LINE...
  local name="$1"; shift
  for line in "$@"; do
    grep -qF -- "  $line" "$tmp/$name.out" || { cat "$tmp/$name.out"; fail "$name: the report lacks '$line'"; }
  done
}
report_lacks() { # NAME TEXT...
  local name="$1"; shift
  for text in "$@"; do
    if grep -F -- "$text" "$tmp/$name.out"; then fail "$name: the report has '$text'"; fi
  done
}
count() { # NAME STATUS
  grep -c "^  $2 " "$tmp/$1.out"
}

everything=(uname sw_vers sysctl xcode-select xcrun xcodebuild lipo codesign spctl arch auval pluginkit plutil ps cmake ninja)
clt=(DEVELOPER_DIR_SELECTED=/)

# Apple silicon with the Command Line Tools alone, the rack registered among
# 400 units, Rosetta installed: every step runs, in both slices, and passes.
check studio 0 "${everything[@]}" -- "${clt[@]}"
report_has studio "PASS  prerequisites: the Command Line Tools, cmake, ninja" "PASS  native build" \
  "INFO  the bundle's slices: x86_64 arm64" \
  "PASS  signature of the bundle's x86_64 slice" "PASS  signature of the bundle's arm64 slice" "PASS  signature of the tool" \
  "NOTE  Gatekeeper: the bundle is signed ad hoc" "NOTE  not installed for your hosts (the LOOK steps need it): bash scripts/install-macos" \
  "PASS  validator configured for arm64 and x86_64" "PASS  validator and moduleinfotool built" \
  "PASS  moduleinfotool -validate (Mac, arm64): the moduleinfo.json matches the factory" \
  "PASS  moduleinfotool -validate (Mac, x86_64 under Rosetta): the moduleinfo.json matches the factory" \
  "PASS  validator (plain), all four classes (Mac, arm64): 1000 tests passed, 0 tests failed" \
  "PASS  validator -e, all four classes (Mac, x86_64 under Rosetta): 1000 tests passed, 0 tests failed" \
  "PASS  auval aumu auge TVOK (Mac, arm64)" "PASS  auval aumf auf8 TVOK (Mac, x86_64 under Rosetta)" \
  "INFO  the rack's extensions: $appex" \
  "PASS  render of 'Ostrel FX 16ch' (Mac, arm64): AudioOutput1 " "PASS  render of 'Ostrel FX 16ch' (Mac, x86_64 under Rosetta): AudioOutput1 " \
  "PASS  state saved and restored byte for byte (Mac, x86_64 under Rosetta" \
  "PASS  a state saved on Linux read (Mac, arm64): parameters 1 and 2 at 75.00 and 10.00 %" \
  "INFO  measure 'Ostrel 16ch', 2 instances (Mac, arm64, the system's placement, editors opened): wired every rack in " \
  "INFO  measure 'Ostrel FX', 2 instances (Mac, x86_64 under Rosetta, in the host's process where the extension allows it): wired every rack in "
grep -qF "check-on-mac: on macOS 14.5, Apple silicon" "$tmp/studio.out" || fail "studio: the report does not say what Mac it ran on"
grep -qF "memory of the host with every editor open" "$tmp/studio.out" || fail "studio: no memory figure with the editors open"
[ "$(count studio PASS)" -eq 33 ] || fail "studio: want 33 passed steps: $(cat "$tmp/studio.out")"
[ "$(count studio FAIL)$(count studio SKIP)" = 00 ] || fail "studio: failed or skipped steps: $(cat "$tmp/studio.out")"
# The extension's process, whole path and all, in every measurement.
[ "$(grep -c "^  INFO  measure .*; extension processes: 1 of the rack's, 20.0 MB (1 before the tool started)" "$tmp/studio.out")" -eq 16 ] \
  || fail "studio: want 16 measurements (4 classes, 2 placements, 2 slices), each counting the rack's extension process"
# Every slice through arch, the native one too.
grep -q -- "^-arm64 " "$tmp/studio.arch" && grep -q -- "^-x86_64 " "$tmp/studio.arch" || fail "studio: arch was not asked for both slices"
# The SDK's CMake got the Command Line Tools' version, and the bundle its moduleinfo.json.
grep -qF -- "-DXCODE_VERSION=15 " "$tmp/cmake.log" || fail "studio: the validator's configuration lacks the Xcode version"
cmp -s "$tmp/out/Ostrel.vst3/Contents/Resources/moduleinfo.json" "$build/Ostrel.vst3/Contents/Resources/moduleinfo.json" \
  || fail "studio: the bundle has not the factory's moduleinfo.json"

# A terminal under Rosetta on Apple silicon (uname -m says x86_64): still
# both slices, the arm64 one natively.
check rosetta-shell 0 "${everything[@]}" -- "${clt[@]}" UNAME_M=x86_64
grep -qF "Apple silicon (this shell runs x86_64 under Rosetta)" "$tmp/rosetta-shell.out" || fail "rosetta-shell: the report takes it for an Intel Mac"
report_has rosetta-shell "PASS  render of 'Ostrel' (Mac, arm64)" "PASS  render of 'Ostrel' (Mac, x86_64 under Rosetta)" \
  "PASS  validator (plain), all four classes (Mac, arm64)" "PASS  moduleinfotool -validate (Mac, arm64)"

# No Rosetta: the x86_64 slice never runs, and the run says so (SKIP).
check no-rosetta 2 "${everything[@]}" -- "${clt[@]}" NO_ROSETTA=1
report_has no-rosetta "SKIP  the x86_64 slice: not run: Rosetta is not installed: softwareupdate --install-rosetta --agree-to-license" \
  "PASS  render of 'Ostrel' (Mac, arm64)" "PASS  validator (plain), all four classes (Mac, arm64)"
report_lacks no-rosetta "(Mac, x86_64" "FAIL  "

# An Intel Mac: the arm64 slice cannot run there.
check intel 2 "${everything[@]}" -- "${clt[@]}" INTEL=1 UNAME_M=x86_64 RACK_UNREGISTERED=1
report_has intel "SKIP  the arm64 slice: not run: an Intel Mac cannot run arm64 code" "PASS  validator (plain), all four classes (Mac, x86_64)"
grep -qF "check-on-mac: on macOS 14.5, an Intel Mac" "$tmp/intel.out" || fail "intel: the report does not say it is an Intel Mac"

# No moduleinfotool beside the validator: a failure naming what builds it,
# never a PASS with its name.
check no-moduleinfotool 1 "${everything[@]}" -- "${clt[@]}" NO_MODULEINFOTOOL=1 RACK_UNREGISTERED=1
report_has no-moduleinfotool "FAIL  moduleinfotool -validate (Mac, arm64): NOT RUN: no moduleinfotool at $tmp/out/validator/bin/Release/moduleinfotool (the SDK builds it" \
  "PASS  validator (plain), all four classes (Mac, arm64)"
report_lacks no-moduleinfotool "PASS  moduleinfotool"

# A validator that says all passed, then crashes: a failure, never a PASS.
check validator-crashes 1 "${everything[@]}" -- "${clt[@]}" VALIDATOR_CRASHES=1 RACK_UNREGISTERED=1
report_has validator-crashes "FAIL  validator (plain) (Mac, arm64): " "FAIL  validator -e (Mac, x86_64 under Rosetta): "
report_lacks validator-crashes "PASS  validator (plain)" "PASS  validator -e"

# lipo failing or naming nothing: no slice verified, and that is a failure.
for row in "lipo-fails LIPO_FAILS=1 failed: fatal error: lipo: can't figure out the architecture type of" "lipo-empty LIPO_EMPTY=1 named none"; do
  read -r name var text <<<"$row"
  check "$name" 1 "${everything[@]}" -- "${clt[@]}" "$var" RACK_UNREGISTERED=1
  report_has "$name" "FAIL  the bundle's slices: lipo -archs $tmp/out/Ostrel.vst3/Contents/MacOS/Ostrel $text"
  report_lacks "$name" "PASS  signature of the bundle's"
done

# A Developer ID build, notarised and stapled, checked as it is: nothing
# rebuilt, nothing in it changed, Gatekeeper's acceptance a PASS. The same
# not yet notarised is a NOTE saying so, never a failure.
shipped="$tmp/shipped"
mkdir -p "$shipped/Ostrel.vst3/Contents/MacOS" "$shipped/Ostrel.vst3/Contents/Resources"
cp "$build/Ostrel.vst3/Contents/x86_64-linux/Ostrel.so" "$shipped/Ostrel.vst3/Contents/MacOS/Ostrel"
cp "$build/Ostrel.vst3/Contents/Resources/moduleinfo.json" "$shipped/Ostrel.vst3/Contents/Resources/"
cp "$tmp/ostrel-host" "$shipped/ostrel-host"
mkdir -p "$tmp/validator"
printf '#!/bin/bash\necho "Result: 1000 tests passed, 0 tests failed"\n' > "$tmp/validator/validator"
printf '#!/bin/bash\nexit 0\n' > "$tmp/validator/moduleinfotool"
chmod +x "$tmp/validator/validator" "$tmp/validator/moduleinfotool"
before="$(cd "$shipped" && find . -type f -exec cksum {} + | sort)"
given=("${clt[@]}" DEVELOPER_ID=1 OSTREL_MACOS_OUT="$shipped" VST3_VALIDATOR="$tmp/validator/validator")
check notarised 0 "${everything[@]}" -- "${given[@]}" NOTARISED=1 STAPLED=1 -- --bundle "$shipped/Ostrel.vst3"
report_has notarised "INFO  the bundle checked as given, not rebuilt: $shipped/Ostrel.vst3" \
  "PASS  Gatekeeper accepts the bundle: source=Notarized Developer ID" "PASS  notarisation ticket stapled to the bundle" \
  "PASS  render of 'Ostrel' (Mac, x86_64 under Rosetta)" "PASS  validator -e, all four classes (Mac, arm64)"
report_lacks notarised "native build"
[ ! -e "$tmp/cmake.log" ] || fail "notarised: cmake ran: $(cat "$tmp/cmake.log")"
[ "$(cd "$shipped" && find . -type f -exec cksum {} + | sort)" = "$before" ] || fail "notarised: the bundle given was changed"
check unnotarised 0 "${everything[@]}" -- "${given[@]}" -- --bundle "$shipped/Ostrel.vst3"
report_has unnotarised "NOTE  Gatekeeper: signed with a Developer ID, not notarised yet: xcrun notarytool submit"
report_lacks unnotarised "FAIL  "

# Xcode's licence not accepted, a selected developer folder since removed,
# no Command Line Tools at all: each named with its own fix, nothing else tried.
check licence 1 "${everything[@]}" -- "${clt[@]}" LICENCE_UNACCEPTED=1
report_has licence "FAIL  prerequisite: Xcode's licence is not accepted yet: sudo xcodebuild -license accept"
check stale-path 1 "${everything[@]}" -- DEVELOPER_DIR_SELECTED=/Applications/Xcode-beta.app/Contents/Developer
report_has stale-path "FAIL  prerequisite: the developer folder xcode-select names is gone (/Applications/Xcode-beta.app/Contents/Developer): sudo xcode-select --reset"
check bare 1 uname sw_vers sysctl lipo codesign spctl arch auval
report_has bare "FAIL  prerequisite: Apple's Command Line Tools (clang, the macOS SDK, git, python3): xcode-select --install" \
  "FAIL  prerequisite: cmake: python3 -m pip install --user cmake" "FAIL  prerequisite: ninja: python3 -m pip install --user ninja" \
  "SKIP  every other step: it needs the prerequisites above"
for name in licence stale-path bare; do
  [ "$(count "$name" PASS)" -eq 0 ] || fail "$name: steps ran without their prerequisites"
done

# The rack not registered: nothing fails, but what was not checked makes
# the run incomplete, and says how to register the rack.
check unregistered 2 "${everything[@]}" -- "${clt[@]}" RACK_UNREGISTERED=1
report_has unregistered "SKIP  auval aumu auge TVOK: the rack's audio unit is not listed by auval -a: an audio-unit extension registers once its app has been opened" \
  "SKIP  renders, states and measurements (Mac, arm64): auval -a lists none of the rack's audio units"
[ "$(count unregistered FAIL)" -eq 0 ] || fail "unregistered: a step failed: $(cat "$tmp/unregistered.out")"

# codesign refuses every signature: each a failure, and the run fails.
check unsigned 1 "${everything[@]}" -- "${clt[@]}" CODESIGN_REFUSES=1 RACK_UNREGISTERED=1
report_has unsigned "FAIL  signature of the bundle's x86_64 slice: " "FAIL  signature of the bundle's arm64 slice: " "FAIL  signature of the tool: "
grep -qF "code object is not signed at all" "$tmp/unsigned.out" || fail "unsigned: the failure does not say why"

# The install for the user's hosts: the built bundle in place of an earlier
# copy; the VST3 folder never holds more than the one bundle, and nothing
# of the copying is left beside it; no bundle, a clear error.
plugins="$tmp/home/Library/Audio/Plug-Ins"
old_copy() {
  rm -rf "$plugins"
  mkdir -p "$plugins/VST3/Ostrel.vst3/Contents/MacOS" && echo old > "$plugins/VST3/Ostrel.vst3/Contents/MacOS/Ostrel"
}
install() { # BIN [BUNDLE]
  bin="$1"; shift
  mac_env bash "$root/scripts/install-macos" "$@"
}
installed_is() { # WHAT (old or new)
  [ "$(ls -A "$plugins/VST3")" = Ostrel.vst3 ] || fail "install-macos: the hosts' folder holds $(ls -A "$plugins/VST3")"
  local want="$tmp/out/Ostrel.vst3"
  [ "$1" = old ] && want="$tmp/old-copy"
  diff -r "$want" "$plugins/VST3/Ostrel.vst3" > /dev/null || fail "install-macos: the installed bundle is not the $1 one, whole"
}
old_copy && cp -R "$plugins/VST3/Ostrel.vst3" "$tmp/old-copy"
install "$tmp/bin-studio" > /dev/null || fail "install-macos failed"
installed_is new
[ "$(ls -A "$plugins")" = VST3 ] || fail "install-macos left $(ls -A "$plugins") beside the hosts' folder"
err=$(install "$tmp/bin-studio" "$tmp/nothing.vst3" 2>&1) && fail "install-macos of no bundle succeeded"
grep -qF "no bundle at $tmp/nothing.vst3" <<<"$err" || fail "install-macos of no bundle said: $err"

# A copy whose signature does not verify never takes the earlier one's place.
old_copy
bin="$tmp/bin-studio"
mac_env CODESIGN_REFUSES=1 bash "$root/scripts/install-macos" > /dev/null 2>&1 && fail "install-macos of a copy codesign refuses succeeded"
installed_is old
[ "$(ls -A "$plugins")" = VST3 ] || fail "install-macos (refused) left $(ls -A "$plugins") behind"

# Installs killed at each point (a stand-in for the tool it runs then kills
# the script): the hosts' folder holds the earlier copy whole, or the new;
# the next install clears what was left and installs.
killer() { # NAME TOOL WHEN: TOOL kills the install when its arguments match WHEN
  mkdir -p "$tmp/bin-$1" && ln -s "$standins/uname" "$standins/xcode-select" "$standins/codesign" "$tmp/bin-$1/"
  printf '#!/bin/bash\ncase "$*" in %s) kill -KILL $PPID; exit 1 ;; esac\nexec %s "$@"\n' "$3" "$(command -v "$2")" > "$tmp/bin-$1/$2"
  chmod +x "$tmp/bin-$1/$2"
}
killer copying cp '*incoming*' # as the copy starts
killer swapped rm '*ostrel-install*' # once the copies are exchanged, clearing the staging folder
for row in "copying old" "swapped new"; do
  read -r name expect <<<"$row"
  old_copy
  install "$tmp/bin-$name" > /dev/null 2>&1 && fail "install-macos ($name): the stand-in did not stop it"
  installed_is "$expect"
  install "$tmp/bin-studio" > /dev/null || fail "install-macos after one stopped ($name) failed"
  installed_is new
  [ "$(ls -A "$plugins")" = VST3 ] || fail "install-macos ($name) left $(ls -A "$plugins") behind"
done
# Where the system cannot exchange (no python3 here), an install stopped
# between its two moves leaves no bundle, which the next install mends.
noswap="$tmp/system-without-python"
cp -a "$system" "$noswap" && rm "$noswap/python3"
killer moved mv '*incoming*Ostrel.vst3'
old_copy
system="$noswap" install "$tmp/bin-moved" > /dev/null 2>&1 && fail "install-macos (moved): the stand-in did not stop it"
[ -z "$(ls -A "$plugins/VST3")" ] || fail "install-macos (moved): want the moment between the moves, found $(ls -A "$plugins/VST3")"
system="$noswap" install "$tmp/bin-studio" > /dev/null || fail "install-macos after one stopped between its moves failed"
installed_is new
echo "check-on-mac and install-macos on stand-ins: ok"
