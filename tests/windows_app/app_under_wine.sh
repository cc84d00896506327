#!/usr/bin/env bash
# The Windows program on the application, under wine and Xvfb: against a
# stand-in with the demo school, each round starts the program on a fresh
# profile (no application data, no stored credentials), sees the sign-in
# screen, signs in through its window (the demo teacher and the demo admin in
# turn), reaches the shell with the application's window filling the engine's
# view and a network information backend named in its log, and exits 0 when
# the window is asked to close.
#   app_under_wine.sh [--sign-ins N] [--shots <folder> <screen shot tool>]
#                     <program folder> <window driver .exe> <zumbel_backend> <work folder>
# With a shots folder it also saves the sign-in screen and the shell of the
# first round there. Exit code 77 (skipped) when the Windows program is not built.
set -euo pipefail
rounds=1 shots= screen_shot=
while [ $# -gt 0 ]; do
  case "$1" in
    --sign-ins) rounds=$2; shift 2 ;;
    --shots) shots=$2 screen_shot=$3; shift 3 ;;
    *) break ;;
  esac
done
package=$1 driver=$2 backend_bin=$3 work=$4
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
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
  WINEPREFIX="$work/wine" "$wineserver" -k 2>/dev/null || true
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
  "$screen_shot" "$shots/$1.png"
}

# No application data and no stored session: what a new user of the machine has.
fresh_profile() {
  rm -rf "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/Zumbel "$WINEPREFIX"/drive_c/users/*/AppData/Local/Zumbel
  "$wine" reg delete 'HKCU\Software\Wine\Credential Manager' /f >/dev/null 2>&1 || true
}

accounts=("teacher.ladybirds@demo.zumbel.local Demo-Teacher-1" "admin@demo.zumbel.local Demo-Admin-1")
failed=0
for round in $(seq 1 "$rounds"); do
  read -r email password <<<"${accounts[$(((round - 1) % 2))]}"
  fresh_profile
  log="$work/program-$round.log"
  start=$(date +%s%N)
  (cd "$package" && exec "$wine" ./zumbel_staff.exe) >"$log" 2>&1 &
  program=$!
  pids+=("$program")
  wait_for "$log" '^\[Engine\] location /login' "$program" 240
  if grep -q '^\[Engine\] location /home' "$log"; then
    echo "app_under_wine: round $round started signed in: the profile was not fresh" >&2
    exit 1
  fi
  echo "app_under_wine: round $round: sign-in screen after $((($(date +%s%N) - start) / 1000000)) ms"
  ((round > 1)) || shot sign_in
  # Into the e-mail field (client pixels of the 1280 by 820 window the
  # application sets up); Return moves on to the password.
  "$wine" "$driver" click 631 265
  "$wine" "$driver" type "$email"
  "$wine" "$driver" key enter
  "$wine" "$driver" type "$password"
  signed=$(date +%s%N)
  "$wine" "$driver" key enter
  if ! wait_for "$log" '^\[Engine\] location /home' "$program" 120; then
    echo "app_under_wine: round $round ($email) did not reach /home" >&2
    failed=1
    kill -TERM "$program" 2>/dev/null || true
    wait "$program" 2>/dev/null || true
    "$wineserver" -k 2>/dev/null || true
    break
  fi
  echo "app_under_wine: round $round ($email): /home $((($(date +%s%N) - signed) / 1000000)) ms after Enter"
  ((round > 1)) || shot shell
  # Without a backend the program could not tell the network going.
  if ! wait_for "$log" '\[Connectivity\] network information backend: ' "$program" 10; then
    echo "app_under_wine: round $round: the program's log names no network information backend" >&2
    failed=1
    "$wine" "$driver" close
    wait "$program" || true
    break
  fi
  # The application's window fills the engine's view from its top-left corner.
  placed=$("$wine" "$driver" layout | tr -d '\r' || true)
  if ! [[ "$placed" =~ ^view\ ([0-9]+x[0-9]+)\ content\ 0,0\ ([0-9]+x[0-9]+)$ ]] ||
    [ "${BASH_REMATCH[1]}" != "${BASH_REMATCH[2]}" ]; then
    echo "app_under_wine: round $round: the application's window is misplaced in the view: $placed" >&2
    failed=1
    "$wine" "$driver" close
    wait "$program" || true
    break
  fi
  "$wine" "$driver" close
  code=0
  wait "$program" || code=$?
  if [ "$code" -ne 0 ]; then
    echo "app_under_wine: round $round: the program ended with exit code $code" >&2
    grep -- '^\[' "$log" | tail -20 >&2 || true
    failed=1
    break
  fi
done
[ "$failed" -eq 0 ] && echo "app_under_wine: $rounds of $rounds fresh sign-ins reached /home and closed with exit code 0"
exit "$failed"
