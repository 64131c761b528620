# The private Wine prefix of the Wine checks; sourced by run-wine-checks and
# wine-exec. A 32-bit prefix whose Explorer settings give every program a
# 640x480 virtual desktop, so that `wine PROGRAM` itself returns the
# program's exit code; first-run dialogs and Wine's debug output are off.

kzr_wine_environment() {  # PREFIX
  export WINEPREFIX=$1
  export WINEARCH=win32
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  export WINEDEBUG=-all
}

# Registry settings of the prefix, written once it exists.
kzr_wine_settings=(
  'HKCU\Software\Wine\Explorer|Desktop|Default'
  'HKCU\Software\Wine\Explorer\Desktops|Default|640x480'
  'HKCU\Software\Wine\Drivers|Audio|alsa'
)

# Makes the prefix from nothing; every step bounded in time. Output goes to LOG.
kzr_make_prefix() {  # PREFIX LOG
  local prefix=$1 log=$2 setting key name value
  kzr_wine_environment "$prefix"
  rm -rf "$prefix"
  timeout 180 wineboot -i >>"$log" 2>&1 || { echo "wineboot -i failed or took over 180 s"; return 1; }
  for setting in "${kzr_wine_settings[@]}"; do
    IFS='|' read -r key name value <<<"$setting"
    timeout 60 wine reg add "$key" /v "$name" /d "$value" /f >>"$log" 2>&1 \
      || { echo "wine reg add $key $name failed"; return 1; }
  done
  # Let the server write the registry out and end, so that every later
  # program starts a fresh one with its own environment.
  timeout 60 wineserver -w >>"$log" 2>&1 || { echo "the Wine server did not stop"; return 1; }
  touch "$prefix/.kzr-ready"
}

# Makes the prefix unless a finished one is there; safe to call from parallel
# tests (one makes it, the others wait).
kzr_ensure_prefix() {  # PREFIX LOG
  local prefix=$1 log=$2
  mkdir -p "$(dirname "$prefix")"
  (
    flock -w 300 9 || { echo "timed out waiting for the prefix lock"; exit 1; }
    [[ -e "$prefix/.kzr-ready" ]] || kzr_make_prefix "$prefix" "$log"
  ) 9>"$prefix.lock"
}
