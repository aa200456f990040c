#!/usr/bin/env bash
# Sets the machine up, builds the shipped till and starts it: bash scripts/run.sh
# With no display it says so and ends.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release
exec build-release/shell/Kestrova "$@"
