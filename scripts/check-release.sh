#!/usr/bin/env bash
# check-release.sh BUILD_DIR: checks a release build's installer and package.
# Prints "ok NAME" or "not ok NAME" per check. Everything happens in a scratch
# home under a temporary folder; the package is installed with apt only when
# run as root with CI set, and removed again before the script ends.
set -uo pipefail
BUILD="$(cd "$1" && pwd)"
SCRATCH="$(mktemp -d)"
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  if [ -n "${INSTALLED_DEB:-}" ]; then apt-get remove -y -o DPkg::Lock::Timeout=600 kestrova >/dev/null 2>&1; fi
  rm -rf "$SCRATCH"
}
trap cleanup EXIT
ok() { echo "ok $1"; }
bad() { echo "not ok $1${2:+: $2}"; }
check() { local name="$1"; shift; if "$@"; then ok "$name"; else bad "$name"; fi; }

export HOME="$SCRATCH/home" TMPDIR="$SCRATCH/tmp"
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_RUNTIME_DIR KESTROVA_SERVER
mkdir -p "$HOME" "$TMPDIR"
SETUP="$BUILD/kestrova-setup"
DIR="$HOME/.local/share/kestrova"

# The installer carries the till and installs it.
check "release setup exists" test -x "$SETUP"
"$SETUP" --silent > "$SCRATCH/install.txt" 2>&1
check "silent install" grep -q "^installed Kestrova" "$SCRATCH/install.txt"
check "installed till is the release till" cmp -s "$DIR/kestrova" "$BUILD/setup/kestrova.stripped"

# A running till is waited for; closed the way the setup window closes it
# (SIGTERM), it runs its close sequence and writes its quit backup.
XVFB_LOG="$SCRATCH/till.txt"
( cd "$DIR" && VORN_LOG=1 exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" dbus-run-session -- "$DIR/kestrova" ) > "$XVFB_LOG" 2>&1 &
PIDS+=($!)
for _ in $(seq 1 150); do
  pgrep -u "$(id -u)" -f "^$DIR/kestrova$" >/dev/null && [ -f "$HOME/.config/kestrova-ui/shop.sqlite" ] && break
  sleep 0.2
done
till_running() { pgrep -u "$(id -u)" -f "^$DIR/kestrova$" >/dev/null; }
check "till started from the install" till_running
sleep 2
"$SETUP" --silent --wait-app=-1 > "$SCRATCH/upgrade.txt" 2>&1 &
SETUP_PID=$!
for _ in $(seq 1 100); do grep -q "waiting for Kestrova to close" "$SCRATCH/upgrade.txt" && break; sleep 0.1; done
check "upgrade waits for the running till" grep -q "waiting for Kestrova to close" "$SCRATCH/upgrade.txt"
pkill -TERM -u "$(id -u)" -f "^$DIR/kestrova$"
wait "$SETUP_PID"
check "upgrade finished once the till closed" test $? -eq 0
check "till wrote its quit backup" grep -q "^\[backup:quit\] " "$XVFB_LOG"
wait 2>/dev/null
PIDS=()

# Uninstall keeps the shop's data.
cp -a "$HOME/.config/kestrova-ui" "$SCRATCH/data-before"
"$DIR/kestrova-uninstall" --silent > "$SCRATCH/uninstall.txt" 2>&1
check "silent uninstall" test $? -eq 0
check "program folder removed" test ! -e "$DIR"
check "shop data unchanged after uninstall" diff -r "$SCRATCH/data-before" "$HOME/.config/kestrova-ui"

# The Debian package.
( cd "$BUILD" && cpack -G DEB ) > "$SCRATCH/cpack.txt" 2>&1
DEB="$(ls "$BUILD"/kestrova_*_amd64.deb 2>/dev/null | head -n 1)"
check "package built as kestrova_<version>_amd64.deb" test -n "$DEB"
if [ -n "$DEB" ]; then
  dpkg-deb -f "$DEB" Depends > "$SCRATCH/depends.txt"
  check "package declares its libraries" grep -q "libwebkit2gtk-4.1" "$SCRATCH/depends.txt"
  dpkg-deb -c "$DEB" > "$SCRATCH/contents.txt"
  check "package holds the till" grep -q "./usr/bin/kestrova$" "$SCRATCH/contents.txt"
  check "package holds the menu entry" grep -q "./usr/share/applications/kestrova.desktop$" "$SCRATCH/contents.txt"
  check "package holds the icon" grep -q "./usr/share/icons/hicolor/256x256/apps/kestrova.png$" "$SCRATCH/contents.txt"
  mkdir -p "$SCRATCH/deb" && dpkg-deb -x "$DEB" "$SCRATCH/deb"
  check "menu entry is valid" desktop-file-validate "$SCRATCH/deb/usr/share/applications/kestrova.desktop"
  if [ "$(id -u)" = 0 ] && [ -n "${CI:-}" ] && ! dpkg -s kestrova >/dev/null 2>&1; then
    INSTALLED_DEB=1
    apt-get install -y -o DPkg::Lock::Timeout=600 "$DEB" > "$SCRATCH/apt.txt" 2>&1
    check "package installs with apt" test -x /usr/bin/kestrova
    xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" dbus-run-session -- timeout 10 /usr/bin/kestrova > "$SCRATCH/deb-till.txt" 2>&1
    check "packaged till starts and keeps running" test $? -eq 124
    apt-get remove -y -o DPkg::Lock::Timeout=600 kestrova > "$SCRATCH/apt-remove.txt" 2>&1
    INSTALLED_DEB=
    check "package removed" test ! -e /usr/bin/kestrova
    check "removal keeps the shop's data" test -f "$HOME/.config/kestrova-ui/shop.sqlite"
  fi
fi
