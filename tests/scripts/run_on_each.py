#!/usr/bin/env python3
"""Runs a Python check script on each of several trees in one interpreter, as
its own command line would: a fresh run of the script per tree, with that
tree as its argument. The interpreter starts once rather than once per tree.

    run_on_each.py SCRIPT TREE...

Writes TREE.out (what the run printed, stdout then stderr) and TREE.rc (its
exit code) beside each tree.
"""

import contextlib
import io
import runpy
import sys
import traceback


def run(script, tree):
    out = io.StringIO()
    err = io.StringIO()
    code = 0
    sys.argv = [script, tree]
    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
        try:
            runpy.run_path(script, run_name="__main__")
        except SystemExit as e:
            if e.code is None:
                code = 0
            elif isinstance(e.code, int):
                code = e.code
            else:
                print(e.code, file=sys.stderr)
                code = 1
        except Exception:
            traceback.print_exc()
            code = 1
    with open(tree + ".out", "w") as f:
        f.write(out.getvalue() + err.getvalue())
    with open(tree + ".rc", "w") as f:
        f.write(f"{code}\n")


def main(argv):
    script = argv[1]
    for tree in argv[2:]:
        run(script, tree)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
