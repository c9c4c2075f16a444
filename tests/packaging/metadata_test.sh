#!/usr/bin/env bash
# The desktop entry and the AppStream metadata pass their validators (the entry without a hint),
# and the metadata's newest release is the version being built.
#   metadata_test.sh VERSION
set -uo pipefail
version="$1"
packaging="$(cd "$(dirname "$0")/../../packaging" && pwd)"
entry="$packaging/com.zenlora.desktop.desktop"
meta="$packaging/com.zenlora.desktop.metainfo.xml"

fail() { echo "FAIL: $*" >&2; exit 1; }

out="$(desktop-file-validate "$entry" 2>&1)" || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate has something to say: $out"

out="$(appstreamcli validate --no-net --pedantic "$meta" 2>&1)" || fail "appstreamcli validate: $out"

newest="$(grep -o '<release version="[^"]*"' "$meta" | head -n 1 | cut -d'"' -f2)"
[ "$newest" = "$version" ] || fail "the newest release in the metadata is $newest, the build is $version"
grep -q '<screenshot type="default">' "$meta" || fail "the metadata has no default screenshot"
echo "ok metadata"
