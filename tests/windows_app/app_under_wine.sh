#!/usr/bin/env bash
# The Windows program on the application, under wine and Xvfb: against a
# stand-in with the demo school it shows the sign-in screen, signs in as the
# demo teacher through its window, reaches the shell, and exits 0 when the
# window is asked to close.
#   app_under_wine.sh <program folder> <window driver .exe> <zumbel_backend> <work folder>
#                     [<shots folder> <screen shot tool>]
# With a shots folder it also saves the sign-in screen and the shell there. Exit code 77 (skipped) when the Windows program is
# not built.
set -euo pipefail
package=$1 driver=$2 backend_bin=$3 work=$4 shots=${5:-} screen_shot=${6:-}
wine=/usr/lib/wine/wine64
if [ ! -f "$package/zumbel_staff.exe" ] || [ ! -f "$package/zumbel_engine.dll" ] || [ ! -f "$driver" ]; then
  echo "skipped: the Windows program is not built in $package (scripts/build-windows builds it and its cross-built Qt)"
  exit 77
fi
for tool in "$wine" Xvfb; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

rm -rf "$work"
mkdir -p "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  WINEPREFIX="$work/wine" /usr/lib/wine/wineserver64 -k 2>/dev/null || true
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

# Waits until a file holds a line matching the pattern, or the process ends.
wait_for() {
  local file=$1 pattern=$2 pid=$3 seconds=$4
  for _ in $(seq 1 $((seconds * 10))); do
    grep -q -- "$pattern" "$file" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  grep -q -- "$pattern" "$file" 2>/dev/null && return 0
  echo "app_under_wine: no line '$pattern' in $file" >&2
  tail -40 "$file" >&2
  return 1
}

"$backend_bin" --data-dir "$work/backend" --port 0 --seed-demo >"$work/backend.log" 2>&1 &
backend=$!
pids+=("$backend")
wait_for "$work/backend.log" '^Publishable key: ' "$backend" 240
sleep 0.2
url=$(sed -n 's/^API URL: //p' "$work/backend.log" | head -1)
key=$(sed -n 's/^Publishable key: //p' "$work/backend.log" | head -1)
printf '[backend]\nurl=%s\npublishable_key=%s\n' "$url" "$key" >"$work/zumbel_staff.ini"

Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
pids+=("$xvfb")
wait_for "$work/display" '^[0-9]' "$xvfb" 30
export DISPLAY=":$(head -1 "$work/display")" WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export ZUMBEL_STAFF_SETTINGS="Z:$work/zumbel_staff.ini"
# ctest runs the Linux tests offscreen; the program has only the windows platform.
unset QT_QPA_PLATFORM
"$wine" wineboot --init >"$work/wineboot.log" 2>&1 || true

shot() {
  [ -n "$shots" ] || return 0
  mkdir -p "$shots"
  sleep 2
  "$screen_shot" "$shots/$1.png"
}

start=$(date +%s%N)
(cd "$package" && exec "$wine" ./zumbel_staff.exe) >"$work/program.log" 2>&1 &
program=$!
pids+=("$program")
wait_for "$work/program.log" '^\[Engine\] location /login' "$program" 240
echo "app_under_wine: sign-in screen after $((($(date +%s%N) - start) / 1000000)) ms"
sleep 1
shot sign_in
# Into the e-mail field (client pixels of the 1280 by 820 window the
# application sets up); Return moves on to the password.
"$wine" "$driver" click 631 265
"$wine" "$driver" type teacher.ladybirds@demo.zumbel.local
"$wine" "$driver" key enter
"$wine" "$driver" type Demo-Teacher-1
"$wine" "$driver" key enter
wait_for "$work/program.log" '^\[Engine\] location /home' "$program" 120
shot shell
"$wine" "$driver" close
code=0
wait "$program" || code=$?
grep -- '^\[' "$work/program.log" || true
echo "app_under_wine: the program ended with exit code $code"
[ "$code" -eq 0 ]
