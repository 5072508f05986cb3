# Sourced by the scripts that need a private X display.
#
# start_xvfb LOG [XVFB-ARGS...]: starts Xvfb on a display number that the server picks
# itself (-displayfd): it takes the first number it can bind, so concurrent runs never
# race for one, and a number held by a server that is invisible here (another /tmp, an
# abstract socket) is skipped too. -noreset: by default the server resets whenever its last
# client disconnects, and a client that connects during the reset (a window manager
# starting while a probe disconnects) loses its connection. Exports DISPLAY, sets
# xvfb_pid and returns once the server accepts connections; the caller stops it. Server
# output goes to LOG.
start_xvfb() {
  local log=$1 numfile n
  shift
  numfile=$(mktemp /tmp/kestrum-xvfb-XXXXXX)
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset "$@" 3>"$numfile" >>"$log" 2>&1 &
  xvfb_pid=$!
  # The server writes the number and a newline once it is ready; read fails until then.
  for _ in $(seq 300); do
    if read -r n <"$numfile" && [[ $n =~ ^[0-9]+$ ]]; then
      rm -f "$numfile"
      export DISPLAY=":$n"
      export LIBGL_ALWAYS_SOFTWARE=1
      return 0
    fi
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$numfile"
  kill "$xvfb_pid" 2>/dev/null || true
  echo "Xvfb did not start" >&2
  return 1
}
