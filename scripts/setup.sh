#!/usr/bin/env bash
# Installs everything the till and its tests need on a Debian 12 machine.
# Idempotent: packages already present are skipped quickly.
set -euo pipefail
cd "$(dirname "$0")/.."

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev sqlite3
  libwebkit2gtk-4.1-dev libgtk-3-dev
  libcurl4-openssl-dev libcpp-httplib-dev libsodium-dev libssl-dev
  libzip-dev zlib1g-dev nlohmann-json3-dev
  zip unzip desktop-file-utils dpkg-dev
  xvfb xauth xdotool imagemagick openbox xcompmgr x11-utils dbus
  cups cups-client cups-bsd libcups2-dev libcairo2-dev libjpeg-dev poppler-utils
  chromium
)
# Node: the machine's own Node 20 with npm when present (it may come from a
# package that conflicts with Debian's npm); Debian's otherwise.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  PACKAGES+=(nodejs npm)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "[setup] installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -o DPkg::Lock::Timeout=600
  $SUDO apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}"
fi

# The node projects' packages, from their lock files.
for dir in page shell/bridge_test phone/page_test; do
  if [ -f "$dir/package-lock.json" ]; then
    if [ ! -d "$dir/node_modules" ] || [ "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]; then
      echo "[setup] npm ci in $dir/"
      (cd "$dir" && npm ci --no-audit --no-fund)
    fi
  fi
done
