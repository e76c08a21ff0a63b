#!/usr/bin/env bash
# The built bundle as LV2 tools see it.
#   check_bundle.sh turtle  <bundle>   the Turtle against the LV2 schemas that lv2-dev installs
#   check_bundle.sh lv2info <bundle>   lilv finds both plugins in it, with their ports
#   check_bundle.sh symbols <bundle>   the module holds no window model, no headless window, no Qt,
#                                      and exports lv2_descriptor alone
set -euo pipefail
what=$1
bundle=$(cd "$2" && pwd)
fail() { echo "check_bundle $what: $*" >&2; exit 1; }

case $what in
  turtle)
    mapfile -t schemas < <(dpkg -L lv2-dev | grep -E '^/usr/lib/lv2/[^/]+\.lv2/[^/]+\.ttl$' |
      grep -v '/eg-')
    [ ${#schemas[@]} -gt 20 ] || fail "the LV2 schemas are missing (lv2-dev)"
    out=$(sord_validate "${schemas[@]}" "$bundle"/*.ttl 2>&1) || true
    echo "$out" | tail -1
    echo "$out" | grep -q '^Found 0 errors' || { echo "$out" >&2; fail "the Turtle is not valid"; }
    ;;
  lv2info)
    # A folder holding only this bundle, so nothing else installed answers.
    dir=$(mktemp -d)
    trap 'rm -rf "$dir"' EXIT
    ln -s "$bundle" "$dir/rytmora.lv2"
    found=$(LV2_PATH=$dir lv2ls)
    for uri in https://rytmora.github.io/lv2/rytmora https://rytmora.github.io/lv2/rytmora-channels; do
      echo "$found" | grep -qx "$uri" || fail "lv2ls does not list $uri"
    done
    one=$(LV2_PATH=$dir lv2info https://rytmora.github.io/lv2/rytmora)
    all=$(LV2_PATH=$dir lv2info https://rytmora.github.io/lv2/rytmora-channels)
    [ "$(echo "$one" | grep -c 'Port [0-9]*:')" -eq 8 ] || fail "the master plugin has not 8 ports"
    [ "$(echo "$all" | grep -c 'Port [0-9]*:')" -eq 24 ] || fail "the channel plugin has not 24 ports"
    for symbol in control notify midi_out pattern level limiter out_left out_right; do
      echo "$one" | grep -q "Symbol: *$symbol\$" || fail "no port $symbol"
    done
    echo "$all" | grep -q "Symbol: *channel8_right\$" || fail "no port channel8_right"
    echo "$one" | grep -q 'Binary: *file://.*/rytmora.so' || fail "no binary"
    echo "lv2info: both plugins found"
    ;;
  symbols)
    so=$bundle/rytmora.so
    [ -f "$so" ] || fail "no module $so"
    names=$(nm -C "$so")
    for bad in 'ry::Edit' 'HeadlessPlatform' 'QObject' 'QString' 'QWidget'; do
      if echo "$names" | grep -q "$bad"; then fail "the module holds $bad"; fi
    done
    if ldd "$so" | grep -qi 'libQt'; then fail "the module links Qt"; fi
    exported=$(nm -D --defined-only "$so" | awk '$2 ~ /[TDBVW]/ {print $3}')
    [ "$exported" = "lv2_descriptor" ] || fail "it exports more than lv2_descriptor: $exported"
    echo "symbols: no window model, no Qt; exports lv2_descriptor"
    ;;
  *) fail "unknown check" ;;
esac
