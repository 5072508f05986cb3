# Sourced by ./run.sh and ./test.sh.
#
# configure CMAKE-ARGS...: runs cmake's configure step quietly, showing only the lines that
# say which optional parts were left out and why (and everything when it fails).
configure() {
  local output
  if ! output=$(cmake "$@" 2>&1); then
    printf '%s\n' "$output" >&2
    return 1
  fi
  grep '^-- Left out' <<<"$output" || true
}
