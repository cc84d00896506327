#!/usr/bin/env bash
# The await check on a small tree: each coroutine planted in a source file
# passes or fails as the table says, and a failure names the file and line of
# the use.
# Usage: check_awaits_test.sh <check-awaits>
set -euo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

fail() {
  echo "FAIL: $*"
  failed=1
}

# expected | the body of a coroutine (\n between lines); a failing one's use is on line 6
cases=(
  # Through the action, or with the container read before the await.
  'pass|WidgetAction action(this, *container_);\nauto reading = container_->read(p);\nco_await std::move(reading);\naction.forData([](ProviderContainer &container) { container.invalidate(p); });\naction.forWidget([](Screen &s) { s.container_->read(r); });'
  'pass|WidgetAction action(this, *container_);\nint x = 0;\nco_await pause();\nif (auto *live = action.widget())\n    action.container()->read(r);'
  'pass|int x = 0;\nint y = 0;\nco_await container_->future(p);\nint z = 0;'
  'pass|QPointer<Screen> self(this);\nint y = 0;\nco_await picker.pick();\nif (self)\n    self->render();'
  # An else branch runs instead of the await.
  'pass|if (record_) {\n    co_await update();\n} else {\n    int y = 0;\n    auto adding = container_->read(p)->add();\n    co_await std::move(adding);\n}'
  'pass|QPointer<ProviderContainer> container(container_);\nint y = 0;\nco_await pause();\nif (container)\n    container->invalidate(p);'
  # Raw containers after an await.
  'fail|int x = 0;\nint y = 0;\nco_await pause();\nif (!self)\n    co_return;\ncontainer_->read(r)->pop();'
  'fail|QPointer<Screen> self(this);\nint y = 0;\nco_await pause();\nif (!self)\n    co_return;\nself->container_->read(r);'
  'fail|auto &scope = *container_;\nint y = 0;\nco_await pause();\nint z = 0;\nint w = 0;\nscope.invalidate(p);'
  'fail|if (record_) {\n    co_await update();\n} else {\n    co_await pause();\n    int y = 0;\n    container_->invalidate(p);\n}'
  # One guard per action.
  'fail|QPointer<Screen> self(this);\nWidgetAction action(this, *container_);\nco_await pause();\nint x = 0;\nint y = 0;\naction.forData(reload);'
  'fail|QPointer<Screen> self(this);\nQPointer<ProviderContainer> container(container_);\nco_await pause();\nif (!self)\n    co_return;\ncontainer->invalidate(p);'
)
# A tree per case, all checked by one interpreter.
file=app/features/a/screen.cpp
trees=()
for i in "${!cases[@]}"; do
  IFS='|' read -r expected snippet <<<"${cases[$i]}"
  tree="$work/tree$i"
  mkdir -p "$tree/app/features/a"
  printf 'class Screen : public QWidget {\n    ProviderContainer *container_;\n};\n' >"$tree/app/features/a/screen.h"
  printf 'QCoro::Task<void> Screen::act()\n{\n%b\n}\n' "$snippet" >"$tree/$file"
  trees+=("$tree")
done
python3 "$(dirname "$0")/run_on_each.py" "$check" "${trees[@]}"
for i in "${!cases[@]}"; do
  IFS='|' read -r expected snippet <<<"${cases[$i]}"
  out=$(cat "$work/tree$i.out")
  if [ "$(cat "$work/tree$i.rc")" -eq 0 ]; then
    [ "$expected" = pass ] || fail "'$snippet' passed"
  elif [ "$expected" = pass ]; then
    fail "'$snippet' failed: $out"
  elif ! grep -q "^$file:[0-9]*: " <<<"$out"; then
    fail "'$snippet' not reported with its file: $out"
  elif [[ "$snippet" != *'self(this);\nWidgetAction'* ]] && ! grep -q "^$file:8: " <<<"$out"; then
    fail "'$snippet' not reported at its use: $out"
  fi
done

# A free coroutine with a raw container parameter, used after its await.
printf 'QCoro::Task<void> load(ProviderContainer *container)\n{\n    co_await pause();\n    container->read(p);\n}\n' \
  >"$work/tree0/app/features/a/screen.cpp"
out=$("$check" "$work/tree0" 2>&1) && fail "a raw container parameter used after the await passed"
grep -q "^app/features/a/screen.cpp:4: " <<<"$out" || fail "the parameter's use not reported at line 4: $out"

[ "$failed" -eq 0 ] && echo "check-awaits: all cases as expected"
exit "$failed"
