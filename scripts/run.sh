#!/usr/bin/env bash
# Builds, starts the stand-in game service on 127.0.0.1, and starts the program against it.
# Without a display the program runs headless and plays scripts/demo.drive.
# Extra arguments go to the program; STANDIN_ARGS to the stand-in (see `standin --help`).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
dir="${BUILD_DIR:-build}"
ini="$(mktemp --suffix=.ini)"
display="${DISPLAY:-}${WAYLAND_DISPLAY:-}"
# Without a display nobody can press the login button: the stand-in logs in at once.
auto=""
[ -z "$display" ] && auto="--auto-login"
# shellcheck disable=SC2086
"$dir/bin/standin" --ini "$ini" --quiet $auto ${STANDIN_ARGS:-} >/dev/null &
standin=$!
trap 'kill $standin 2>/dev/null || true; rm -f "$ini"' EXIT
for _ in $(seq 100); do
  [ -s "$ini" ] && break
  sleep 0.1
done
[ -s "$ini" ] || { echo "the stand-in did not start" >&2; exit 1; }
echo "Stand-in running; deployment INI: $ini"
if [ -n "$display" ]; then
  "$dir/bin/jcgj" --config "$ini" "$@"
else
  echo "No display: running headless with scripts/demo.drive"
  "$dir/bin/jcgj" --headless --config "$ini" --drive scripts/demo.drive "$@"
fi
