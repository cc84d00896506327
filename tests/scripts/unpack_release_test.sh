#!/usr/bin/env bash
# The release tarball check of the Windows cross build: a listed tarball with
# its checksum unpacks; a missing one answers 3 (the caller looks elsewhere);
# a tampered, unlisted or misnamed one is refused and leaves nothing behind.
# Usage: unpack_release_test.sh <unpack-release>
set -euo pipefail
unpack=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# A release folder: pkg-1.0.tar.xz (top folder pkg-1.0/) listed in SHA256SUMS.
release() {
  local dir=$1 top=$2
  rm -rf "$dir" "$work/tree"
  mkdir -p "$dir" "$work/tree/$top"
  echo "hello" >"$work/tree/$top/hello.txt"
  tar -cJf "$dir/pkg-1.0.tar.xz" -C "$work/tree" "$top"
  (cd "$dir" && sha256sum pkg-1.0.tar.xz >SHA256SUMS)
}

# case | how the folder is spoilt | expected exit code | expected hello.txt
cases=(
  'good|:|0|hello'
  'missing|rm "$dir/pkg-1.0.tar.xz"|3|'
  'tampered|echo x >>"$dir/pkg-1.0.tar.xz"|1|'
  'unlisted|: >"$dir/SHA256SUMS"|1|'
  'no sums|rm "$dir/SHA256SUMS"|1|'
  'other top folder|release "$dir" other|1|'
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name spoil code content <<<"$entry"
  dir=$work/$name
  dest=$work/$name-out
  release "$dir" pkg-1.0
  eval "$spoil"
  status=0
  "$unpack" "$dir" pkg-1.0 "$dest" 2>"$work/err" || status=$?
  [ "$status" -eq "$code" ] || fail "$name: exit code $status, expected $code ($(cat "$work/err"))"
  if [ -n "$content" ]; then
    [ "$(cat "$dest/hello.txt" 2>/dev/null)" = "$content" ] || fail "$name: $dest/hello.txt is not '$content'"
  else
    [ ! -e "$dest" ] || fail "$name: $dest was made"
  fi
  [ ! -e "$dest.unpack" ] || fail "$name: $dest.unpack was left behind"
done
exit "$failed"
