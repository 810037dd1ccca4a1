#!/usr/bin/env bash
# Builds the suite and runs the main program on the built-in local database.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${NUK_BUILD_DIR:-$ROOT/build}"
source "$ROOT/scripts/setup.sh"
exec "$BUILD/apps/dizidu/Dizidu" "$@"
