#!/usr/bin/env bash
# Builds KestrelAutoIP and runs it inside a small lab of simulated cameras
# (network namespaces made for the run and removed afterwards). Needs root.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" >/dev/null
# Only what the demo runs: the program, the lab's demo and the simulated camera.
cmake --build "$root/build" -j"$(nproc)" --target KestrelAutoIP kestrel-autoip-demo kestrel-simcam
exec "$root/tests/lab/lab-run.sh" "$root/build/tools/autoip-demo/kestrel-autoip-demo" \
     "$root/build/console/KestrelAutoIP"
