#!/usr/bin/env bash
# Builds everything and runs the whole test suite through CTest.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${NUK_BUILD_DIR:-$ROOT/build}"
source "$ROOT/scripts/setup.sh"
# The test cluster is stopped by its CTest cleanup fixture; this trap also
# stops it when the run is interrupted.
trap '"$BUILD/tests/support/nuk_testpg" stop "$BUILD/testpg" >/dev/null 2>&1 || true' EXIT
cd "$BUILD"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" "$@"
