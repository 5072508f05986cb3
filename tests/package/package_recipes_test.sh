#!/usr/bin/env bash
# Runs the README's recipes for an outside program, exactly as written there, on a small
# program (consumer/main.cpp): for Windows, with Kestrum's source added with
# add_subdirectory and as an installed package, then runs the program under Wine; for the
# browser, the same two ways, then shows the page in headless chromium.
#   package_recipes_test.sh windows|web <source folder> <scratch folder>
# Windows: WINE names wine and WINEPREFIX its prefix.
set -euo pipefail
platform=$1 source=$2 work=$3
rm -rf "$work"
mkdir -p "$work/home"
fail() { echo "FAILED: $*" >&2; exit 1; }
step() { echo "== $*"; }

# The shell block that follows "<!-- recipe: NAME -->" in the README.
recipe() {
  awk -v marker="<!-- recipe: $1 -->" '
    $0 == marker { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' "$source/README.md"
}

# project <folder> <add_subdirectory|find_package>: the README's CMakeLists.txt with one of
# its two ways to reach Kestrum, the program, and Kestrum's source in kestrum/.
project() {
  local folder=$1 way=$2 line
  mkdir -p "$folder"
  ln -s "$source" "$folder/kestrum"
  cp "$source/tests/package/consumer/main.cpp" "$folder/main.cpp"
  line='add_subdirectory(kestrum)'
  [[ $way == find_package ]] && line='find_package(Kestrum REQUIRED)'
  cat >"$folder/CMakeLists.txt" <<TEXT
cmake_minimum_required(VERSION 3.16)
project(Paddle LANGUAGES CXX)
$line
add_executable(paddle main.cpp)
target_link_libraries(paddle PRIVATE Kestrum::kestrum)
kestrum_add_web_page(paddle TITLE "Paddle")
TEXT
}

# run_recipe <name> <folder>: the recipe in the project's folder, with a home of its own.
run_recipe() {
  local text
  text=$(recipe "$1")
  [[ -n "$text" ]] || fail "no recipe $1 in the README"
  step "recipe $1"
  echo "$text"
  (cd "$2" && HOME="$work/home" bash -euo pipefail -c "$text") >"$work/$1.log" 2>&1 ||
    { tail -40 "$work/$1.log"; fail "recipe $1"; }
}

for way in add_subdirectory find_package; do
  name=$platform-${way/find_package/installed}
  name=${name/_/-}
  project "$work/$way" "$way"
  run_recipe "$name" "$work/$way"
  if [[ $platform == windows ]]; then
    program="$work/$way/build-windows/paddle.exe"
    [[ -f "$program" ]] || fail "$name built no paddle.exe"
    step "paddle.exe under Wine, headless"
    (cd "$work/$way" && KESTRUM_PLATFORM=headless KESTRUM_HEADLESS_FRAMES=3 KESTRUM_HEADLESS_SCREENSHOT=frame.png \
      WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= "$WINE" "$program") || fail "paddle.exe failed under Wine"
    [[ -s "$work/$way/frame.png" ]] || fail "paddle.exe saved no frame"
  else
    [[ -f "$work/$way/build-web/paddle.html" ]] || fail "$name wrote no paddle.html"
    step "paddle.html in headless chromium"
    KESTRUM_WEB_BUILD="$work/$way/build-web" node --test "$source/tests/package/consumer_page.test.mjs" ||
      fail "the page of $name"
  fi
done
echo "all recipe checks passed"
