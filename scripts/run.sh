#!/usr/bin/env bash
# Builds, starts the stand-in game service on 127.0.0.1, and starts the program against it.
# Without a display the program runs headless and plays scripts/demo.drive.
# Extra arguments go to the program; STANDIN_ARGS to the stand-in (see `standin --help`).
set -euo pipefail
cd "$(dirname "$0")/.."
# The stand-in is a live server: its replies take real time, so the virtual clock
# (--time-scale 0, for scripts without a server) cannot play against it.
scale=""
prev=""
for a in "$@"; do
  if [ "$prev" = "--time-scale" ]; then
    scale="$a"
    if awk -v x="$a" 'BEGIN { exit !(x + 0 == 0) }'; then
      echo "--time-scale 0 is for driver scripts without a live server; use e.g. 0.05" >&2
      exit 2
    fi
  fi
  prev="$a"
done
bash scripts/build.sh
dir="${BUILD_DIR:-build}"
ini="$(mktemp --suffix=.ini)"
display="${DISPLAY:-}${WAYLAND_DISPLAY:-}"
# Without a display nobody can press the login button: the stand-in logs in at once.
auto=""
[ -z "$display" ] && auto="--auto-login"
# Answers that give the treasure hunter, the mini-games, the shooting machine and mining
# something to show (the stand-in answers every other activity with a plain success).
demo=(--cgi-reply 'treasure_hunter?cmd=1=查询成功' --cgi-extra 'treasure_hunter?cmd=1=<task id="9" double="1"/>'
      --cgi-reply 'treasure_hunter?cmd=2=更换成功' --cgi-extra 'treasure_hunter?cmd=2=<task id="12" double="2"/>'
      --cgi-reply 'hurdle_game_award=领取成功' --cgi-extra 'hurdle_game_award=<xml><money>5</money><exp>2</exp></xml>'
      --cgi-reply 'new_shoot_machine?cmd=1=恭喜获得物品' --cgi-extra 'new_shoot_machine?cmd=1=<item id="16842756"/>'
      --cgi-reply 'mining?cmd=2=挖矿成功' --cgi-extra 'mining?cmd=2=<item id="67239981"/>')
# shellcheck disable=SC2086
"$dir/bin/standin" --ini "$ini" --quiet $auto "${demo[@]}" ${STANDIN_ARGS:-} >/dev/null &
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
  # Ten times faster than real time unless a scale is given.
  [ -z "$scale" ] && set -- --time-scale 0.1 "$@"
  "$dir/bin/jcgj" --headless --config "$ini" --drive scripts/demo.drive "$@"
fi
