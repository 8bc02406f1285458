#!/usr/bin/env bash
# Builds the window program Kestrel and starts it on the current display inside a small lab
# of simulated cameras (network namespaces made for the run and removed when the window is
# closed), so that it can be tried without cameras. Needs root and a display (DISPLAY, and
# XAUTHORITY when the display asks for it).
#   scripts/run-gui-demo.sh [X86|ARM64]     (default X86: Chinese texts; ARM64: English)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
variant=${1:-X86}
case "$variant" in
  X86) dir="$root/build" ;;
  ARM64) dir="$root/build-arm64" ;;
  *) echo "usage: $0 [X86|ARM64]" >&2; exit 2 ;;
esac
if [ -z "${DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "no DISPLAY: run it from a desktop session (sudo --preserve-env=DISPLAY,XAUTHORITY ...)" >&2
  echo "or on a virtual display: xvfb-run -a $0 $variant" >&2
  exit 2
fi
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$dir" -DKESTREL_VARIANT="$variant" >/dev/null
cmake --build "$dir" -j"$(nproc)" --target Kestrel kestrel-gui-demo
export KESTREL_SIMCAM="$dir/tools/simcam/kestrel-simcam"
exec "$root/tests/lab/lab-run.sh" "$dir/tools/gui-demo/kestrel-gui-demo" "$dir/Kestrel/Kestrel"
