# Sourced by the test scripts. prefix_beside SOURCE DEST makes DEST a Wine
# prefix of its own (its own registry and wineserver) that shares SOURCE's
# drive C by a link instead of copying its 600 MB: a test that changes a
# setting does so in DEST's registry, which is copied. DEST goes first.
prefix_beside() {
  local source="$1" dest="$2"
  prefix_gone "$dest"
  mkdir -p "$dest/dosdevices" || return 1
  cp -p "$source"/*.reg "$dest"/ || return 1
  [ -f "$source/.update-timestamp" ] && cp -p "$source/.update-timestamp" "$dest"/
  ln -s "$source/drive_c" "$dest/drive_c"
  # The drive letters are links: c: to ../drive_c, which is now the link above.
  cp -P "$source"/dosdevices/* "$dest/dosdevices"/ 2>/dev/null || true
}

# prefix_gone DEST removes DEST after ending a wineserver a run killed
# outright left there (it would serve the next run of DEST, or live on), and
# the folder in the temporary directory that each server of DEST leaves,
# named by DEST's device and inode (with its lock when the server was killed).
prefix_gone() {
  local dest="$1" id dir
  [ -d "$dest" ] || { rm -f "$dest"; return 0; }
  # Debian's Wine notes a running server's folder there; asking to end none
  # would make one.
  # Written for callers under set -e too: each step may find nothing to do.
  if [ -e "$dest/wineserver" ]; then
    WINEPREFIX="$dest" wineserver -k 2>/dev/null || true
    WINEPREFIX="$dest" wineserver -w 2>/dev/null || true
  fi
  id=$(printf 'server-%s-%x' $(stat -c '%D %i' "$dest"))
  rm -rf "$dest"
  for dir in "${TMPDIR:-/tmp}"/wine-*/"$id" "/tmp/.wine-$(id -u)/$id"; do
    if [ -d "$dir" ]; then
      rm -rf "$dir"
      rmdir "${dir%/*}" 2>/dev/null || true
    fi
  done
  return 0
}
