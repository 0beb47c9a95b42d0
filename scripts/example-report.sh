#!/usr/bin/env bash
# Sets everything up, builds, and converts every bundled example (each
# material of the FBX scene as one) with a swatch each and one HTML page of
# the batch:
#   build/example-report/swatches/<name>.png (studio#Walnut.png, ...)
#   build/example-report/index.html
#   scripts/example-report.sh                 make them
#   scripts/example-report.sh --update-docs   also copy the VRayMtl swatch to
#                                             docs/images/oak_floor.png (the README's)
set -euo pipefail
cd "$(dirname "$0")/.."
update_docs=0
for arg in "$@"; do
  case "$arg" in
    --update-docs) update_docs=1 ;;
    *) echo "example-report: unknown option $arg" >&2; exit 2 ;;
  esac
done
scripts/bootstrap.sh
if ! log=$(scripts/build.sh 2>&1); then
  echo "$log" >&2
  exit 1
fi
build_dir=${BUILD_DIR:-build}
out="$build_dir/example-report"
rm -rf "$out"
"$build_dir/tools/tavorin" convert --quiet --no-progress --swatch "$out/swatches" --html "$out/index.html" \
  examples >/dev/null
echo "swatches: $out/swatches/"
ls "$out/swatches" | sed 's/^/  /'
echo "page:     $out/index.html"
if ((update_docs)); then
  mkdir -p docs/images
  cp "$out/swatches/oak_floor.png" docs/images/oak_floor.png
  echo "updated:  docs/images/oak_floor.png"
fi
