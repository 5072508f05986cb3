#!/usr/bin/env bash
# Writes the sprites example's sounds into examples/sprites/, all made here by sox: coin.wav,
# a two-note chime, and tune.ogg, a sixteen-beat tune of plucked notes over a bass line,
# encoded by oggenc to loop as music. Needs sox and vorbis-tools.
set -euo pipefail
out="$(dirname "$0")/../../examples/sprites"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The chime: B5 briefly, then E6 dying away.
sox -n -r 22050 -c 1 -b 16 "$work/a.wav" synth 0.07 square 988 vol 0.25
sox -n -r 22050 -c 1 -b 16 "$work/b.wav" synth 0.3 square 1319 vol 0.25 fade 0 0.3 0.27
sox "$work/a.wav" "$work/b.wav" "$out/coin.wav"

# The tune: one note a beat at 150 beats a minute (0.4 s), "-" holds the note before.
melody=(E4 G4 A4 - C5 A4 G4 E4 D4 E4 G4 - E4 D4 C4 -)
bass=(C3 C3 F2 F2 A2 A2 G2 G2 C3 C3 F2 F2 G2 G2 C3 C3)
notes=()
for i in "${!melody[@]}"; do
  beats=1
  [[ ${melody[$i]} == - ]] && continue
  for ((j = i + 1; j < ${#melody[@]}; ++j)); do
    [[ ${melody[$j]} == - ]] || break
    ((beats += 1))
  done
  length=$(awk "BEGIN { print 0.4 * $beats }")
  sox -n -r 22050 -c 1 -b 16 "$work/m$i.wav" synth "$length" pluck "${melody[$i]}" vol 0.5
  notes+=("$work/m$i.wav")
done
sox "${notes[@]}" "$work/melody.wav"
lows=()
for i in "${!bass[@]}"; do
  sox -n -r 22050 -c 1 -b 16 "$work/b$i.wav" synth 0.4 triangle "${bass[$i]}" vol 0.3 fade 0.01 0.4 0.1
  lows+=("$work/b$i.wav")
done
sox "${lows[@]}" "$work/bass.wav"
sox -m "$work/melody.wav" "$work/bass.wav" "$work/tune.wav"
oggenc -Q -q 2 -o "$out/tune.ogg" "$work/tune.wav"
