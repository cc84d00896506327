#!/usr/bin/env bash
# The layer check on a small tree: the clean tree passes, and each planted
# back-edge fails with its file and line named.
# Usage: check_layers_test.sh <check-layers> <fixture tree>
set -euo pipefail
check=$1
fixture=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

fail() {
  echo "FAIL: $*"
  failed=1
}

if ! out=$("$check" "$fixture" 2>&1); then
  fail "clean tree: $out"
fi
listing=$("$check" --list "$fixture" 2>&1)
grep -qx 'app/features/profile/profile_screen.cpp:2: app/features/profile -> app/features/auth' <<<"$listing" ||
  fail "listing lacks the cross-feature include: $listing"

# file to plant in | the include planted there
cases=(
  'platform/core/errors.h|#include "platform/ui/button.h"'
  'platform/ui/button.h|#include "shared/theme.h"'
  'shared/theme.h|#include "app/core/db/store.h"'
  'app/core/db/store.h|#include "app/data/models/child.h"'
  'app/core/db/store.cpp|#include "../../features/auth/auth_providers.h"'
  'app/data/models/child.h|#include "app/features/auth/auth_providers.h"'
  'app/features/profile/profile_screen.cpp|#include "app/features/auth/sign_in_form.h"'
  'app/features/auth/login_field.h|#include "app/app_router.h"'
  'app/app_router.h|#include "runner/main.cpp"'
)
# A tree per case, all checked by one interpreter.
trees=()
for i in "${!cases[@]}"; do
  file=${cases[$i]%%|*}
  include=${cases[$i]#*|}
  cp -r "$fixture" "$work/tree$i"
  echo "$include" >>"$work/tree$i/$file"
  trees+=("$work/tree$i")
done
python3 "$(dirname "$0")/run_on_each.py" "$check" "${trees[@]}"
for i in "${!cases[@]}"; do
  file=${cases[$i]%%|*}
  include=${cases[$i]#*|}
  line=$(wc -l <"$work/tree$i/$file")
  out=$(cat "$work/tree$i.out")
  if [ "$(cat "$work/tree$i.rc")" -eq 0 ]; then
    fail "$file: $include passed"
  elif ! grep -q "^$file:$line: " <<<"$out"; then
    fail "$file: $include not reported at $file:$line: $out"
  elif [ "$(grep -c '^[^ ]*:[0-9]*: ' <<<"$out")" -ne 1 ]; then
    fail "$file: $include reported more than the planted line: $out"
  fi
done
exit $failed
