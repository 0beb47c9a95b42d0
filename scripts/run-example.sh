#!/usr/bin/env bash
# Sets everything up, builds, and runs the main job on a bundled example.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
scripts/build.sh
