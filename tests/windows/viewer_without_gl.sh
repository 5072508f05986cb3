#!/bin/sh
# viewer.exe when Mesa finds no driver, so that Wine offers no OpenGL pixel format: it must
# exit with 1 and say why in one line of its own on standard error (Mesa adds lines too).
# Usage: viewer_without_gl.sh <command that runs viewer.exe...>
errors=$(LIBGL_DRIVERS_PATH=/nonexistent LIBGL_ALWAYS_SOFTWARE=1 "$@" 2>&1 >/dev/null)
code=$?
ours=$(printf '%s\n' "$errors" | grep -c '^kestrum: ')
printf '%s\n' "$errors"
if [ "$code" -ne 1 ]; then echo "FAIL: exit code $code, not 1"; exit 1; fi
if [ "$ours" -ne 1 ]; then echo "FAIL: $ours lines start with 'kestrum: ', not 1"; exit 1; fi
if ! printf '%s\n' "$errors" | grep -q '^kestrum: .*OpenGL pixel format'; then
  echo "FAIL: the line does not name the missing OpenGL pixel format"; exit 1
fi
echo "PASS"
