#!/usr/bin/env bash
# Sets everything up, builds, and runs the main job on a bundled example:
# the tavorin tool converts a VRayMtl description and builds its material.
#   scripts/run-example.sh                  the VRayMtl example, with --build
#   scripts/run-example.sh OPTIONS FILE...  tavorin convert OPTIONS FILE...
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
if ! log=$(scripts/build.sh 2>&1); then
  echo "$log" >&2
  exit 1
fi
tool="${BUILD_DIR:-build}/tools/tavorin"
if (($#)); then
  exec "$tool" convert "$@"
fi
echo "\$ $tool convert --build examples/vraymtl/oak_floor.json"
exec "$tool" convert --build examples/vraymtl/oak_floor.json
