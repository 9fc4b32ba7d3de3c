# Sourced by the test scripts. prefix_beside SOURCE DEST makes DEST a Wine
# prefix of its own (its own registry and wineserver) that shares SOURCE's
# drive C by a link instead of copying its 600 MB: a test that changes a
# setting does so in DEST's registry, which is copied. DEST goes first.
prefix_beside() {
  local source="$1" dest="$2"
  rm -rf "$dest"
  mkdir -p "$dest/dosdevices" || return 1
  cp -p "$source"/*.reg "$dest"/ || return 1
  [ -f "$source/.update-timestamp" ] && cp -p "$source/.update-timestamp" "$dest"/
  ln -s "$source/drive_c" "$dest/drive_c"
  # The drive letters are links: c: to ../drive_c, which is now the link above.
  cp -P "$source"/dosdevices/* "$dest/dosdevices"/ 2>/dev/null || true
}
