# Sourced by the test scripts. wine_processes PREFIX lists the processes (pid
# and command line) started for the Wine prefix PREFIX: every one carries it
# in its environment, the wineserver included.
wine_processes() {
  local p
  for p in /proc/[0-9]*; do
    grep -qxz "WINEPREFIX=$1" "$p/environ" 2>/dev/null && echo "${p#/proc/} $(tr '\0' ' ' <"$p/cmdline")"
  done
}
