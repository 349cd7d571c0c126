#!/usr/bin/env bash
# Pictures over a lossy network, the 60-second forms: the simulator's RTSP
# server drops (1% and 5%), reorders (within 20 ms) and delays (0-30 ms) RTP
# packets by a seeded pattern after payloading; the client's RTSP source and
# pipeline play it over UDP, and every decoded picture is compared with the
# lossless decode of the units the server sent. Each case prints packets
# dropped, pictures decoded, drawn and held back, damaged pictures drawn, the
# share of intact pictures drawn and how long recovery took beyond the key
# frames that passed (key frame every second).
#
#   bench/loss.sh [BUILD_DIR] [SECONDS]   (defaults: build, 60)
# Targets: 0 damaged pictures drawn; an intact picture again within one key-
# frame interval + 100 ms of the first key frame that arrives whole; at least
# 90% of the intact pictures drawn; with damaged pictures shown every picture
# drawn; reorder and jitter: every picture drawn, in order, bit-identical.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-60}
TOLVIK_LOSS_SECONDS=$seconds "$build/tests/tolvik_honest_pictures_e2e_tests" 2>&1 |
  grep -E '^(udp|\[  (PASSED|FAILED)|.*Failure)'
