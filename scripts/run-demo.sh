#!/usr/bin/env bash
# Builds Kestrel and runs KestrelAutoIP inside a small lab of simulated cameras
# (network namespaces made for the run and removed afterwards). Needs root.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build"
exec "$root/tests/lab/lab-run.sh" "$root/build/tools/autoip-demo/kestrel-autoip-demo" \
     "$root/build/console/KestrelAutoIP"
