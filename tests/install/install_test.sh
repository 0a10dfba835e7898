#!/usr/bin/env bash
# The installed tree and the .deb: every file where it belongs, and the installed program
# finding its shipped data through its prefix, not the current directory.
set -euo pipefail
build="$(cd "$1" && pwd)"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT

expect_files() {  # $1: a root holding usr/
  local base="$1" f
  for f in usr/bin/jcgj usr/bin/jcgj-standin usr/share/jcgj/霁川题库.txt \
           usr/share/applications/jcgj.desktop usr/share/icons/hicolor/scalable/apps/jcgj.svg; do
    [ -f "$base/$f" ] || { echo "missing $f under $base"; exit 1; }
  done
  if [ -f "$build/bin/jcgj-login" ]; then
    [ -x "$base/usr/bin/jcgj-login" ] || { echo "missing usr/bin/jcgj-login under $base"; exit 1; }
  fi
}

DESTDIR="$root/tree" cmake --install "$build" --prefix /usr >/dev/null
expect_files "$root/tree"
grep -q '^Exec=jcgj$' "$root/tree/usr/share/applications/jcgj.desktop"
grep -q '^Icon=jcgj$' "$root/tree/usr/share/applications/jcgj.desktop"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/tree/usr/share/applications/jcgj.desktop"
fi

(cd "$root" && cpack --config "$build/CPackConfig.cmake" -B "$root/pkg" >/dev/null 2>&1)
deb="$(ls "$root"/pkg/*.deb)"
dpkg-deb -x "$deb" "$root/deb"
expect_files "$root/deb"
dpkg-deb -f "$deb" Package | grep -qx jcgj
dpkg-deb -f "$deb" Depends | grep -q 'libqt6core6'

# The installed program and stand-in, run from an unrelated folder with an empty home: the
# question bank comes from share/jcgj.
mkdir -p "$root/home" "$root/elsewhere"
cd "$root/elsewhere"
"$root/deb/usr/bin/jcgj-standin" --ini "$root/deploy.ini" --quiet --auto-login >/dev/null 2>&1 &
standin=$!
trap 'kill $standin 2>/dev/null; rm -rf "$root"' EXIT
for _ in $(seq 100); do [ -s "$root/deploy.ini" ] && break; sleep 0.1; done
echo 'waitfor 30000 @main visible' >"$root/script.txt"
out="$(HOME="$root/home" XDG_DATA_HOME= XDG_CONFIG_HOME= QT_QPA_PLATFORM=offscreen \
       "$root/deb/usr/bin/jcgj" --headless --config "$root/deploy.ini" --drive "$root/script.txt" 2>&1 || true)"
echo "$out" | grep -q '加载题库成功' || { echo "installed program did not find its question bank:"; echo "$out"; exit 1; }
echo "install tree and package ok"
