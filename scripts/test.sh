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
# One test per processor: the tests and the database server share the
# processors, and more tests at once only make each one slower (measured:
# twice as many gave the same wall time for two thirds more work).
NUK_TEST_JOBS="${NUK_TEST_JOBS:-$(nproc)}"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$NUK_TEST_JOBS" "$@" || rc=$?
echo "Build: ${NUK_BUILD_SECONDS} s, tests: $((SECONDS - test_start)) s"
exit $rc
