#!/usr/bin/env bash
# Builds everything and runs the whole test suite through CTest.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${NUK_BUILD_DIR:-$ROOT/build}"
source "$ROOT/scripts/setup.sh"
# The users' time zone: date-time faults around daylight-saving changes show
# only here. A test may still set another zone for itself.
export TZ=Asia/Jerusalem
# The test cluster is stopped by its CTest cleanup fixture; this trap also
# stops it when the run is interrupted.
trap '"$BUILD/tests/support/nuk_testpg" stop "$BUILD/testpg" >/dev/null 2>&1 || true' EXIT
cd "$BUILD"
test_start=$SECONDS
rc=0
# Twice as many tests as build jobs: most of a test's time is spent waiting
# on the database server, so as many tests as processors leave them idle.
NUK_TEST_JOBS="${NUK_TEST_JOBS:-$((NUK_JOBS * 2))}"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$NUK_TEST_JOBS" "$@" || rc=$?
echo "Build: ${NUK_BUILD_SECONDS} s, tests: $((SECONDS - test_start)) s"
exit $rc
