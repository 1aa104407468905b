#!/usr/bin/env bash
# Installs what is needed, builds the program, prepares a home folder when
# there is none, and starts the program on it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build --target dorudi -j "$(nproc)"

home="${DORUDI_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/dorudi}"
if [ ! -f "$home/Settings.ini" ]; then
  "$root/build/src/dorudi" init --home "$home" --demo
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display was found, so the window cannot open here." >&2
  echo "Run it under a virtual display instead:  xvfb-run -a bash scripts/run.sh" >&2
  exit 1
fi

# The login file twr.wst lives in the working folder: keep it with the house.
cd "$home"
exec "$root/build/src/dorudi" --home "$home"
