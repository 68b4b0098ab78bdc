#!/usr/bin/env bash
# The long run of the kill-and-restart test of offline edits (not run by CI): 200 rounds by
# default, or the count given, of the offline edit, of the command stashed offline and sent by
# the sync, and of the offline download killed in its check-in; and as many stash-pass rounds
# (three records open while a pass is killed), or the third count given.
# Usage: tests/record/offline_edit_rounds.sh [rounds] [seed] [pass rounds]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${MIRAVOLT_BUILD_DIR:-build}
export MIRAVOLT_KILL_ROUNDS=${1:-200}
export MIRAVOLT_KILL_SEED=${2:-80}
export MIRAVOLT_PASS_ROUNDS=${3:-$MIRAVOLT_KILL_ROUNDS}
export QT_QPA_PLATFORM=offscreen
start=$(date +%s)
"$build/tests/record/offline_edit_kill_tests" --gtest_filter='OfflineEditKillTest.*'
echo "$MIRAVOLT_KILL_ROUNDS rounds, $MIRAVOLT_PASS_ROUNDS pass rounds, seed $MIRAVOLT_KILL_SEED, $(( $(date +%s) - start )) s"
