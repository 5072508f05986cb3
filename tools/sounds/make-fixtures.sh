#!/usr/bin/env bash
# Writes the sound files that the loader's tests read, into tests/fixtures/sound/: a 440 Hz
# tone of a tenth of a second, made by sox, in every sample format the loader reads, and
# encoded by oggenc. Needs sox and vorbis-tools.
set -euo pipefail
out="$(dirname "$0")/../../tests/fixtures/sound"
mkdir -p "$out"
tone() { sox -n -r "$1" -c "$2" "${@:3}" synth 0.1 sine 440 gain -6; }
tone 8000 1 -b 8 -e unsigned-integer "$out/tone_u8.wav"
tone 8000 1 -b 16 -e signed-integer "$out/tone_s16.wav"
tone 8000 2 -b 24 -e signed-integer "$out/tone_s24_stereo.wav"
tone 8000 1 -b 32 -e signed-integer "$out/tone_s32.wav"
tone 8000 2 -b 32 -e floating-point "$out/tone_f32_stereo.wav"
tone 8000 1 -b 64 -e floating-point "$out/tone_f64.wav"
tone 22050 1 -b 16 -e signed-integer /tmp/kestrum_tone_22050.wav
oggenc -Q -q 4 -o "$out/tone.ogg" /tmp/kestrum_tone_22050.wav
rm -f /tmp/kestrum_tone_22050.wav
