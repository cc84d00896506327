#!/bin/sh
# A compile of the Windows build checked without its dependencies: the
# compiler's syntax pass, which writes the dependency file but no object, so
# an empty one stands for it. Precompiled headers are made for real.
out=
prev=
for arg do
  [ "$prev" = -o ] && out=$arg
  prev=$arg
done
case " $* " in
  *" -x c++-header "*) exec "$@" ;;
esac
"$@" -fsyntax-only && : >"$out"
