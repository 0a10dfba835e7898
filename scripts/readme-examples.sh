#!/usr/bin/env bash
# Runs the README's examples as a reader would, headless: the stand-in switches example of the
# quick start and the driver-script example. Fails when one does not work as shown.
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${BUILD_DIR:-build}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
# The examples keep their settings away from the user's own.
export XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" XDG_CACHE_HOME="$tmp/cache"

echo "== STANDIN_ARGS=\"--vip 0 --delivery split\" bash scripts/run.sh"
env -u DISPLAY -u WAYLAND_DISPLAY STANDIN_ARGS="--vip 0 --delivery split" \
  bash scripts/run.sh --quiet

echo "== the driver example, with build/bin/jcgj --headless --drive script.txt"
# The fenced block after "Example:" in the driver section.
awk '/exits with 1\. Example:/{found=1; next} found && /^```/{if (inside) exit; inside=1; next}
     inside{print}' README.md > "$tmp/script.txt"
[ -s "$tmp/script.txt" ] || { echo "no driver example found in README.md" >&2; exit 1; }
(cd "$tmp" && "$OLDPWD/$dir/bin/jcgj" --headless --quiet --drive script.txt)
echo "README examples: all passed"
