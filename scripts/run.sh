#!/usr/bin/env bash
# Builds the suite and runs one of its programs on the built-in local
# database: "dizidu" (the default), "dunra" or "zudevu"; the rest of the
# command line goes to the program.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${NUK_BUILD_DIR:-$ROOT/build}"
program="$BUILD/apps/dizidu/Dizidu"
case "${1:-}" in
  dizidu) shift ;;
  zudevu) program="$BUILD/apps/zudevu/Zudevu"; shift ;;
  dunra) program="$BUILD/apps/dunra/Dunra"; shift ;;
esac
source "$ROOT/scripts/setup.sh"
exec "$program" "$@"
