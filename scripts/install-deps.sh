#!/usr/bin/env bash
# Installs what building and testing need, from Debian's packages; a no-op when all is there.
set -euo pipefail
packages=(build-essential cmake g++ libboost-thread-dev libboost-system-dev libgtest-dev
          googletest iproute2 procps)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
