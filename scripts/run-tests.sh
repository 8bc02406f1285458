#!/usr/bin/env bash
# Builds Kestrel and runs every test: the whole suite (window program in its X86 variant),
# the window tests of the ARM64 variant, then again under ThreadSanitizer and
# AddressSanitizer (all but the tests of the built programs, which a sanitizer runtime and
# the fault-injection preload cannot share). Window tests run in the plain trees and under
# AddressSanitizer; not under ThreadSanitizer, which cannot see the synchronisation inside
# the uninstrumented Qt libraries (queued signals, QMutex, QThread) and reports races that
# are not there. Needs root (the lab makes network namespaces).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
jobs=$(nproc)
status=0

"$root/scripts/build.sh" "$root/build"
(cd "$root/build" && ctest --output-on-failure -j"$jobs") || status=1

# The variants differ only in the window program: build and run just its tests.
cmake -S "$root" -B "$root/build-arm64" -DKESTREL_VARIANT=ARM64 >/dev/null
cmake --build "$root/build-arm64" -j"$jobs" --target kestrel_gui_tests
(cd "$root/build-arm64" && ctest --output-on-failure -L gui -j"$jobs") || status=1

for san in thread address; do
  options=(-DKESTREL_SANITIZE=$san)
  exclude=nosanitize
  if [ "$san" = thread ]; then
    options+=(-DKESTREL_BUILD_GUI=OFF)
    exclude='nosanitize|gui'
  fi
  "$root/scripts/build.sh" "$root/build-$san" "${options[@]}"
  (cd "$root/build-$san" && ctest --output-on-failure -LE "$exclude" -j"$jobs") || status=1
done
exit $status
