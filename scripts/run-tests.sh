#!/usr/bin/env bash
# Builds Kestrel and runs every test: the whole suite, then again under ThreadSanitizer and
# AddressSanitizer (all but the tests of the built programs, which a sanitizer runtime and
# the fault-injection preload cannot share). Needs root (the lab makes network namespaces).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
jobs=$(nproc)
status=0

"$root/scripts/build.sh" "$root/build"
(cd "$root/build" && ctest --output-on-failure -j"$jobs") || status=1

for san in thread address; do
  "$root/scripts/build.sh" "$root/build-$san" -DKESTREL_SANITIZE=$san
  (cd "$root/build-$san" && ctest --output-on-failure -LE nosanitize -j"$jobs") || status=1
done
exit $status
