#!/usr/bin/env bash
# The command line plays beats from the plain document: the `rytmora` binary holds no window model
# (no ry::Edit) and no headless desktop (no HeadlessPlatform). The window comes only with the
# module it loads to show the window.
# Usage: binary_symbols.sh <path to rytmora>
set -euo pipefail
program=$(readlink -f "${1:?usage: binary_symbols.sh <path to rytmora>}")
fail() {
  echo "binary_symbols.sh: FAIL: $*" >&2
  exit 1
}
command -v nm >/dev/null || fail "nm (binutils) is not installed"
symbols=$(nm -C "$program" 2>&1) || fail "nm could not read $program: $symbols"
# A binary without symbols would pass the check below for nothing.
grep -q 'ry::openBeatDocument' <<<"$symbols" || fail "$program has no symbols to check"
found=$(grep -E 'ry::Edit\b|HeadlessPlatform' <<<"$symbols" | head -5 || true)
[ -z "$found" ] || fail "$program holds the window model: $found"
echo "$(wc -l <<<"$symbols") symbols, none of ry::Edit or HeadlessPlatform"
