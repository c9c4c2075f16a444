#!/usr/bin/env bash
# The AppImage runtime, driven with a small stand-in program that reports what it was given.
#   appimage_test.sh RUNTIME CASE     CASE: layout | mount | extract-and-run | no-fuse | extract |
#                                           extract-links | damaged
set -uo pipefail
runtime="$1"; case_name="$2"
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/zenlora-appimage-test-XXXXXX")"
trap 'rm -rf "$work"' EXIT
export TMPDIR="$work/tmp"; mkdir -p "$TMPDIR"

fail() { echo "FAIL: $*" >&2; exit 1; }
expect_in() { grep -qF -- "$2" <<<"$1" || fail "expected \"$2\" in: $1"; }
leftovers() { find "$TMPDIR" -mindepth 1 -maxdepth 1 | wc -l; }

cat > "$work/program" <<'PROGRAM'
#!/bin/sh
echo "args=$*"
echo "APPIMAGE=$APPIMAGE"
echo "APPDIR=$APPDIR"
[ -f "$APPDIR/com.zenlora.desktop.desktop" ] && echo "entry=yes"
exit 7
PROGRAM
chmod +x "$work/program"
image="$work/Test.AppImage"
"$root/packaging/make-appimage" "$runtime" "$work/program" "$image" "$work/build" >/dev/null || fail "make-appimage failed"

case "$case_name" in
  layout)
    [ "$(head -c 11 "$image" | tail -c 3 | od -An -tx1 | tr -d ' ')" = "414902" ] || fail "no AppImage magic at offset 8"
    [ "$("$image" --appimage-offset)" = "$(stat -c %s "$runtime")" ] || fail "the image does not start right after the runtime"
    ;;
  mount)
    if [ ! -w /dev/fuse ] || { [ "$(id -u)" -ne 0 ] && ! command -v fusermount3 >/dev/null; }; then
      echo "FUSE is not usable on this machine"; exit 77
    fi
    out="$("$image" one "two words" 2>&1)"; status=$?
    [ "$status" = 7 ] || fail "exit status $status, not the program's 7: $out"
    expect_in "$out" "args=one two words"
    expect_in "$out" "APPIMAGE=$image"
    expect_in "$out" "APPDIR=$TMPDIR/.mount_Zenlora"
    expect_in "$out" "entry=yes"
    grep -q "FUSE is not usable" <<<"$out" && fail "fell back although FUSE works: $out"
    # The file system process unmounts and removes its mount point once the program has ended.
    for _ in $(seq 50); do [ "$(leftovers)" = 0 ] && break; sleep 0.1; done
    [ "$(leftovers)" = 0 ] || fail "left behind: $(ls -A "$TMPDIR"; grep "$TMPDIR" /proc/mounts)"
    ;;
  extract-and-run)
    for how in option env; do
      if [ "$how" = option ]; then out="$("$image" --appimage-extract-and-run a b 2>&1)"; status=$?
      else out="$(APPIMAGE_EXTRACT_AND_RUN=1 "$image" a b 2>&1)"; status=$?; fi
      [ "$status" = 7 ] || fail "$how: exit status $status: $out"
      expect_in "$out" "args=a b"
      expect_in "$out" "APPIMAGE=$image"
      expect_in "$out" "APPDIR=$TMPDIR/appimage_extracted_Zenlora"
      expect_in "$out" "entry=yes"
      [ "$(leftovers)" = 0 ] || fail "$how: the extracted copy was left behind"
    done
    ;;
  no-fuse)
    # A user namespace of our own may not mount anything: the container case.
    if ! unshare -U -r true 2>/dev/null; then echo "no user namespaces here"; exit 77; fi
    out="$(unshare -U -r "$image" x 2>&1)"; status=$?
    [ "$status" = 7 ] || fail "exit status $status: $out"
    expect_in "$out" "FUSE is not usable here; running from a temporary extracted copy instead."
    expect_in "$out" "APPDIR=$TMPDIR/appimage_extracted_Zenlora"
    [ "$(leftovers)" = 0 ] || fail "the extracted copy was left behind"
    ;;
  extract)
    cd "$work" && "$image" --appimage-extract >/dev/null || fail "--appimage-extract failed"
    [ "$(readlink squashfs-root/AppRun)" = usr/bin/zenlora ] || fail "AppRun is not the program"
    cmp -s squashfs-root/usr/bin/zenlora "$work/program" || fail "the program was not extracted intact"
    [ -x squashfs-root/usr/bin/zenlora ] || fail "the program lost its executable bit"
    entry="$(cat squashfs-root/com.zenlora.desktop.desktop)"
    for line in "Name=Zenlora" "Icon=com.zenlora.desktop" "StartupWMClass=com.zenlora.desktop"; do expect_in "$entry" "$line"; done
    cmp -s squashfs-root/usr/share/metainfo/com.zenlora.desktop.metainfo.xml "$root/packaging/com.zenlora.desktop.metainfo.xml" ||
      fail "the AppStream metadata is not in usr/share/metainfo"
    for size in 32 128 256; do
      [ "$(identify -format %wx%h "squashfs-root/usr/share/icons/hicolor/${size}x${size}/apps/com.zenlora.desktop.png")" = "${size}x${size}" ] ||
        fail "icon ${size}x${size} is missing or of the wrong size"
    done
    ;;
  extract-links)
    # Before, a squashfs-root that was a link made the program land in the folder it named, and a
    # linked squashfs-root/usr had its target's mode changed to 755.
    mkdir -p "$work/elsewhere" "$work/private"
    chmod 0700 "$work/private"
    cd "$work"
    ln -s "$work/elsewhere" squashfs-root
    out="$("$image" --appimage-extract 2>&1)" && fail "extracted through a linked squashfs-root: $out"
    expect_in "$out" "is a link or not a folder"
    [ -z "$(ls -A "$work/elsewhere")" ] || fail "wrote into the folder the link named: $(ls -A "$work/elsewhere")"
    rm squashfs-root && mkdir squashfs-root && ln -s "$work/private" squashfs-root/usr
    out="$("$image" --appimage-extract 2>&1)" && fail "extracted through a linked squashfs-root/usr: $out"
    expect_in "$out" "a link or a file is in the way"
    [ "$(stat -c %a "$work/private")" = 700 ] || fail "the link's target had its mode changed to $(stat -c %a "$work/private")"
    [ -z "$(ls -A "$work/private")" ] || fail "wrote into the folder squashfs-root/usr named: $(ls -A "$work/private")"
    # An earlier extraction of its own is replaced as before.
    rm -rf squashfs-root
    "$image" --appimage-extract >/dev/null || fail "a first extraction failed"
    "$image" --appimage-extract >/dev/null || fail "extracting over an earlier extraction failed"
    cmp -s squashfs-root/usr/bin/zenlora "$work/program" || fail "the program was not extracted intact the second time"
    ;;
  damaged)
    # 8 bytes of 0xFF at offset 200 of the image: before, these extracted with exit 0 and a changed program.
    start="$("$image" --appimage-offset)"
    cp "$image" "$work/Damaged.AppImage"
    printf '\377\377\377\377\377\377\377\377' | dd of="$work/Damaged.AppImage" bs=1 seek=$((start + 200)) conv=notrunc status=none
    cd "$work"
    out="$("$work/Damaged.AppImage" --appimage-extract 2>&1)"; status=$?
    [ "$status" -ne 0 ] || fail "a damaged image extracted with exit 0: $out"
    expect_in "$out" "is damaged (its digest does not match)"
    [ ! -e squashfs-root ] || fail "a damaged image left a squashfs-root behind"
    out="$("$work/Damaged.AppImage" --appimage-extract-and-run 2>&1)"; status=$?
    [ "$status" -ne 0 ] && [ "$status" -ne 7 ] || fail "a damaged image ran (status $status): $out"
    expect_in "$out" "is damaged"
    [ "$(leftovers)" = 0 ] || fail "a damaged image left an extracted copy behind"
    # The intact one still checks out.
    "$image" --appimage-extract >/dev/null || fail "the intact image no longer extracts"
    ;;
  *) fail "unknown case $case_name" ;;
esac
echo "ok $case_name"
