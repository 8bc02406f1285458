#!/usr/bin/env bash
# Builds Kestrel and runs every test: the whole suite, then the refresh tests again under
# ThreadSanitizer and AddressSanitizer. Needs root (the lab makes network namespaces).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
jobs=$(nproc)
status=0

"$root/scripts/build.sh" "$root/build"
(cd "$root/build" && ctest --output-on-failure -j"$jobs") || status=1

for san in thread address; do
  "$root/scripts/build.sh" "$root/build-$san" -DKESTREL_SANITIZE=$san
  (cd "$root/build-$san" && ctest --output-on-failure -L sanitize -j"$jobs") || status=1
done
exit $status
