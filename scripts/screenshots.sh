#!/usr/bin/env bash
# Pictures of every main page and secondary window at their start size, for the README:
# the program runs under Xvfb with a window manager against the stand-in, which logs in at
# once, and a driver script shows each window and saves it into docs/screenshots/.
# Needs Xvfb and openbox (apt-get install xvfb openbox). BUILD_DIR as for scripts/build.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${BUILD_DIR:-build}"
out="${SHOTS_DIR:-docs/screenshots}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

# One line per picture: FILE, then the driver lines that bring the window up (";" between
# lines). The main window is pictured as @main, any other window by its name.
shots=(
  "home.png|@main|select 高级选择夹1 首页"
  "pets.png|@main|select 高级选择夹1 宠物区;select 高级选择夹2 智能刷级"
  "common.png|@main|select 高级选择夹1 常用区"
  "quiz.png|@main|select 高级选择夹1 答题区"
  "weekly.png|@main|select 高级选择夹1 每周区"
  "backpack.png|宠物背包|select 高级选择夹1 宠物区;click 按钮_打开背包;waitfor @宠物背包 visible"
  "storage.png|宠物仓库|click 按钮_打开仓库;waitfor @宠物仓库 visible"
  "inspector.png|封包监视|select 高级选择夹1 宠物区;click 封包监视;waitfor @封包监视 visible"
  "share.png|封包共享|select 高级选择夹1 首页;click 共享;waitfor @封包共享 visible;click 按钮1"
  "stats.png|stats|select 高级选择夹1 宠物区;select 高级选择夹2 智能刷级;click 开始刷级;waitstatus 2 战斗胜利 30000;wait 8000;click 停止刷级;waitstatus 1 智能刷级已经停止 60000;click 收益统计;waitfor @stats visible;wait 2500"
  "schedule-edit.png|计划编辑|click 计划任务;waitfor @计划任务 visible;form 计划任务;click 添加计划;waitfor @计划编辑 visible;form 计划编辑;select 触发 每天;set 时间 09:00,21:30;select 操作 一键取物;form main"
  "schedule.png|计划任务|click 计划任务;form 计划任务;click 添加计划;form 计划编辑;select 触发 每天;set 时间 09:00,21:30;select 操作 一键取物;click 确定;form 计划任务;click 添加计划;form 计划编辑;select 触发 首次登录后;select 操作 智能刷级;set 参数 20;click 确定;form 计划任务;click 添加计划;form 计划编辑;select 触发 每隔;set 时间 120;select 操作 活动一键完成;click 确定;form main"
  "proxy-help.png|宠物代刷说明|select 高级选择夹1 宠物区;select 高级选择夹2 宠物代刷;click 代刷说明;waitfor @宠物代刷说明 visible"
)

work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"

# A free display number.
n=90
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1366x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=":$n"
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
pids+=($!)
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

ini="$work/deploy.ini"
"$dir/bin/standin" --ini "$ini" --quiet --auto-login >/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$ini" ] && break; sleep 0.1; done
[ -s "$ini" ] || { echo "the stand-in did not start" >&2; exit 1; }

script="$work/shots.drive"
{
  echo 'waitfor 30000 @main visible'
  echo 'form main'
  echo 'waitstatus 1 "登录成功" 30000'
  for shot in "${shots[@]}"; do
    IFS='|' read -r file window steps <<<"$shot"
    tr ';' '\n' <<<"$steps"
    echo 'wait 1500'
    echo "screenshot $window \"$out/$file\""
    [ "$window" = "@main" ] || echo "close $window"
  done
} >"$script"
"$dir/bin/jcgj" --config "$ini" --drive "$script"
ls "$out"
