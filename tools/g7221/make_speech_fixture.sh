#!/usr/bin/env bash
# Makes the speech fixture of the G.722.1 tests: espeak-ng speaks a few
# sentences, sox turns them into 16 kHz 16-bit mono raw PCM at the given path.
set -euo pipefail
out="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
espeak-ng -v en -s 150 -w "$tmp/speech.wav" \
  "The quick brown fox jumps over the lazy dog. Recording servers send their sound in twenty millisecond frames. Seven kilohertz of audio bandwidth at sixteen thousand samples a second."
sox "$tmp/speech.wav" -r 16000 -c 1 -b 16 -e signed-integer -t raw "$tmp/speech.raw"
mv "$tmp/speech.raw" "$out"
