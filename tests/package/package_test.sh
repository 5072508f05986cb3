#!/usr/bin/env bash
# Installs Kestrum from a build folder into a scratch prefix, then builds the outside
# project in consumer/ against it: with find_package, with pkg-config, and from the
# source tree with add_subdirectory.
#   package_test.sh <build folder> <source folder> <scratch folder> <C++ compiler>
set -euo pipefail
build=$1 source=$2 work=$3 cxx=$4
consumer="$source/tests/package/consumer"
prefix="$work/prefix"
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAILED: $*" >&2; exit 1; }
step() { echo "== $*"; }

step "install into $prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }
for f in include/kestrum/kestrum.h include/kestrum/types.h include/kestrum/screenshot.h lib/libkestrum.a \
         lib/cmake/Kestrum/KestrumConfig.cmake lib/cmake/Kestrum/KestrumConfigVersion.cmake \
         lib/cmake/Kestrum/KestrumTargets.cmake lib/pkgconfig/kestrum.pc; do
  [[ -f "$prefix/$f" ]] || fail "$f is not installed"
done
# Only the public headers: nothing from the implementation folders.
extra=$(find "$prefix/include" -type f ! -path "$prefix/include/kestrum/*.h")
[[ -z "$extra" ]] || fail "files beside the public headers: $extra"

step "find_package(Kestrum) from the installed prefix"
# A copy of the prefix elsewhere: the package must not remember where it was installed.
cp -r "$prefix" "$work/moved"
cmake -S "$consumer" -B "$work/find_package" -DCMAKE_PREFIX_PATH="$work/moved" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="-Wall -Wextra -Wpedantic -Werror" \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >"$work/find_package.log" || { cat "$work/find_package.log"; fail "configure"; }
cmake --build "$work/find_package" -j2 || fail "build against the installed package"
[[ -x "$work/find_package/hello_pixels" ]] || fail "no hello_pixels"
# Include folders and libraries come from the prefix or the system, never from the tree
# Kestrum was built in.
paths=$(grep -o -e '-I *[^ "]*' -e '-isystem *[^ "]*' "$work/find_package/compile_commands.json" | sed 's/^-I *//; s/^-isystem *//'
        tr ' ' '\n' <"$work/find_package/CMakeFiles/hello_pixels.dir/link.txt" | grep '^/' | grep -v '^/usr/bin/')
while read -r path; do
  [[ "$path" == "$work/moved/"* || "$path" == /usr/* ]] || fail "the consumer's compile or link line has $path"
done <<<"$paths"
grep -q "$work/moved/lib/libkestrum.a" "$work/find_package/CMakeFiles/hello_pixels.dir/link.txt" ||
  fail "hello_pixels is not linked with the installed libkestrum.a"

step "a tone made in code, heard through the installed library"
"$cxx" -std=c++17 -O2 -I"$source/tests/sound" "$source/tests/package/tone_check.cpp" -o "$work/tone_check" || fail "build tone_check"
tone="$work/find_package/tone"
[[ -x "$tone" ]] || fail "no tone program"
(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY KESTRUM_PLATFORM=headless KESTRUM_AUDIO=file:tone.wav "$tone") ||
  fail "the tone program with KESTRUM_AUDIO=file:tone.wav"
"$work/tone_check" "$work/tone.wav" || fail "the tone in tone.wav"
if command -v pulseaudio >/dev/null && command -v parec >/dev/null; then
  # Recorded from the private daemon's sink while the program plays through it.
  "$source/tools/with-pulse.sh" bash -c '
    parec -d out.monitor --format=float32le --rate=48000 --channels=2 --raw --latency-msec=20 >"$1/tone.raw" &
    recorder=$!
    deadline=$((SECONDS + 120))
    until [[ -s $1/tone.raw ]]; do
      ((SECONDS < deadline)) || { echo "parec recorded nothing in 120 s" >&2; exit 1; }
      sleep 0.05
    done
    start=$(stat -c %s "$1/tone.raw")
    env -u DISPLAY -u WAYLAND_DISPLAY KESTRUM_PLATFORM=headless KESTRUM_AUDIO=pulse "$2"
    status=$?
    # The recording goes on until it holds a second and a half after the program started.
    until (($(stat -c %s "$1/tone.raw") >= start + 48000 * 8 * 3 / 2)); do
      ((SECONDS < deadline)) || { echo "parec stopped recording" >&2; break; }
      sleep 0.05
    done
    kill $recorder
    wait $recorder 2>/dev/null
    exit $status' tone "$work" "$tone" || fail "the tone program with KESTRUM_AUDIO=pulse"
  "$work/tone_check" "$work/tone.raw" || fail "the tone recorded from the PulseAudio daemon"
else
  echo "(no PulseAudio daemon here: the tone through pulse is not checked)"
fi

step "pkg-config kestrum"
flags=$(PKG_CONFIG_PATH="$work/moved/lib/pkgconfig" pkg-config --cflags --libs kestrum) || fail "pkg-config kestrum"
echo "$flags"
"$cxx" -std=c++17 -Wall -Wextra -Wpedantic -Werror "$consumer/main.cpp" -o "$work/hello_pixels_pkg_config" $flags ||
  fail "build with the pkg-config flags"

step "add_subdirectory on the source tree"
cmake -S "$consumer" -B "$work/add_subdirectory" -DKESTRUM_SOURCE_DIR="$source" -DCMAKE_CXX_COMPILER="$cxx" \
  >"$work/add_subdirectory.log" || { cat "$work/add_subdirectory.log"; fail "configure"; }
# A project that adds Kestrum gets its library only: no tests, examples, viewer or install
# rules; and its build type stays its own.
for option in KESTRUM_BUILD_TESTS KESTRUM_BUILD_EXAMPLES KESTRUM_BUILD_VIEWER KESTRUM_INSTALL KESTRUM_WERROR; do
  grep -q "^$option:BOOL=OFF" "$work/add_subdirectory/CMakeCache.txt" || fail "$option is not OFF in a parent project"
done
grep -q "^CMAKE_BUILD_TYPE:STRING=$" "$work/add_subdirectory/CMakeCache.txt" || fail "Kestrum set the parent's build type"
cmake --build "$work/add_subdirectory" -j2 --target hello_pixels >"$work/add_subdirectory_build.log" ||
  { tail -50 "$work/add_subdirectory_build.log"; fail "build with add_subdirectory"; }
[[ -x "$work/add_subdirectory/hello_pixels" ]] || fail "no hello_pixels"
echo "all package checks passed"
