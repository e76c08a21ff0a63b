#!/usr/bin/env bash
# Installs the build into a fresh prefix, as `cmake --install` and `make install` do, and checks
# what lands there: the program, its desktop entry, icon, MIME types and AppStream metainfo, the
# entry and the metainfo passing the desktop's own validators, the MIME XML compiling into a
# database that knows both file types, and every name the files share agreeing.
# Usage: check_install.sh <build folder> <program version>
set -euo pipefail
build=${1:?usage: check_install.sh <build folder> <program version>}
version=${2:?usage: check_install.sh <build folder> <program version>}

fail() {
  echo "install: FAIL: $*" >&2
  exit 1
}

prefix=$(mktemp -d "${TMPDIR:-/tmp}/rytmora-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"

share=$prefix/share
desktop=$share/applications/rytmora.desktop
icon=$share/icons/hicolor/scalable/apps/rytmora.svg
mime=$share/mime/packages/rytmora.xml
metainfo=$share/metainfo/io.github.rytmora.rytmora.metainfo.xml
[ -x "$prefix/bin/rytmora" ] || fail "no program at bin/rytmora"
for f in "$desktop" "$icon" "$mime" "$metainfo" "$prefix/lib/rytmora/rytmora-window.so" \
  "$share/man/man1/rytmora.1"; do
  [ -s "$f" ] || fail "nothing installed at ${f#"$prefix"/}"
done
# The installed program finds its window module: without a display it gets as far as saying so.
said=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/rytmora" 2>&1) || true
grep -q "cannot show the window" <<<"$said" ||
  fail "the installed program did not reach its window: $said"

desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
# --no-net: the validator would otherwise try to fetch the URLs it finds.
appstreamcli validate --no-net --strict "$metainfo" >"$prefix/appstream.log" 2>&1 || {
  cat "$prefix/appstream.log" >&2
  fail "appstreamcli rejects the metainfo"
}

# The files are well-formed XML (the icon as well: the window loads it too).
python3 - "$icon" "$mime" "$metainfo" <<'PY' || fail "a file is not well-formed XML"
import sys
import xml.etree.ElementTree as ET

for path in sys.argv[1:]:
    ET.parse(path)
PY

# shared-mime-info compiles the XML: both globs, and the song's tag as magic.
update-mime-database "$share/mime" 2>"$prefix/mime.log" || {
  cat "$prefix/mime.log" >&2
  fail "update-mime-database rejects the MIME XML"
}
grep -qx '[0-9]*:application/x-rytmora-pattern:\*\.drm' "$share/mime/globs2" ||
  fail "the MIME database has no *.drm glob for patterns"
grep -qx '[0-9]*:application/x-rytmora-song:\*\.sng' "$share/mime/globs2" ||
  fail "the MIME database has no *.sng glob for songs"
grep -aq 'application/x-rytmora-song' "$share/mime/magic" && grep -aq 'LIST' "$share/mime/magic" ||
  fail "the MIME database has no magic for songs"

# The names the files share agree: the types the entry opens and the metainfo provides are the
# ones the MIME XML defines; the icon and program the entry names are the ones installed.
defined=$(grep -o 'mime-type type="[^"]*"' "$mime" | sed 's/.*type="\(.*\)"/\1/' | sort)
entry_types=$(sed -n 's/^MimeType=//p' "$desktop" | tr ';' '\n' | sed '/^$/d' | sort)
[ "$entry_types" = "$defined" ] ||
  fail "the desktop entry opens \"$entry_types\", the MIME XML defines \"$defined\""
provided=$(sed -n 's:.*<mediatype>\(.*\)</mediatype>.*:\1:p' "$metainfo" | sort)
[ "$provided" = "$defined" ] ||
  fail "the metainfo provides \"$provided\", the MIME XML defines \"$defined\""
[ "$(sed -n 's/^Icon=//p' "$desktop")" = "$(basename "$icon" .svg)" ] ||
  fail "the desktop entry names another icon than the one installed"
exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[ -x "$prefix/bin/$exec_program" ] || fail "the desktop entry starts \"$exec_program\", not installed"
grep -q "<release version=\"$version\"" "$metainfo" ||
  fail "the metainfo does not name the program's version $version"

echo "install: passed ($(find "$prefix" -type f | wc -l) files under the prefix)"
