#!/usr/bin/env bash
# Installs what building and testing need, from Debian's packages; a no-op when all is there.
set -euo pipefail
# Window program: Qt 5 (widgets, network, test, lrelease and rcc). Its tests draw on Qt's
# offscreen platform (part of libqt5gui5) with a Chinese font found through fontconfig;
# xvfb and xauth serve runs on a virtual X display (xvfb-run, QT_QPA_PLATFORM=xcb); the test of
# the whole program starts Xvfb itself and talks to it through Xlib (libx11-dev).
packages=(build-essential cmake g++ libboost-thread-dev libboost-system-dev libgtest-dev
          googletest iproute2 procps
          qtbase5-dev qtbase5-dev-tools qttools5-dev qttools5-dev-tools libqt5test5
          fontconfig fonts-noto-cjk xvfb xauth libx11-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
