# Sourced by the scripts: the project's own Wine prefix and settings.
# Usage: source scripts/wine-env.sh [prefix-dir]
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="${1:-${WINEPREFIX_OVERRIDE:-$ROOT/build/wineprefix}}"
export WINEDEBUG=-all
export WINEARCH=win64
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="

# Prepares the prefix once: fonts (the UI face, and the face GDI+ takes for its generic
# sans-serif family, as on Windows), real folders instead of links into $HOME, 96 DPI.
wine_prepare_prefix() {
  local stamp="$WINEPREFIX/.tarvendo-ready-5"
  if [ -f "$stamp" ]; then wine_unmanaged_test_windows; return 0; fi
  mkdir -p "$WINEPREFIX"
  # A persistent server left from an earlier run would make the waits below endless.
  wineserver -k >/dev/null 2>&1 || true
  wineboot -i >/dev/null 2>&1 </dev/null
  wineserver -w
  local users="$WINEPREFIX/drive_c/users"
  for u in "$users"/*; do
    [ -d "$u" ] || continue
    for f in Desktop Documents Downloads Music Pictures Videos Templates; do
      if [ -L "$u/$f" ]; then rm -f "$u/$f"; mkdir -p "$u/$f"; fi
    done
  done
  cat > "$WINEPREFIX/tarvendo.reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"Microsoft YaHei UI"="WenQuanYi Micro Hei"
"Microsoft Sans Serif"="Liberation Sans"
"Segoe UI"="DejaVu Sans"

[HKEY_CURRENT_USER\Control Panel\Desktop]
"LogPixels"=dword:00000060

[HKEY_CURRENT_USER\Software\Wine\DllOverrides]
"winemenubuilder.exe"=""
REG
  wine regedit /S "$WINEPREFIX/tarvendo.reg" >/dev/null 2>&1 </dev/null
  wineserver -w
  # Settings made on top of a prepared prefix (such as its DPI) are gone now.
  rm -f "$WINEPREFIX"/.dpi-*
  touch "$stamp"
  wine_unmanaged_test_windows
}

# Window tests create and destroy many windows. Without a window manager, Wine
# waits 2 s on each managed window it unmaps; these programs' windows are not managed.
wine_unmanaged_test_windows() {
  local stamp="$WINEPREFIX/.tarvendo-unmanaged-2"
  if [ -f "$stamp" ]; then return 0; fi
  local exe
  for exe in ui_window_tests.exe window_screenshots.exe ui_app_tests.exe ui_draw_tests.exe; do
    wine reg add "HKCU\\Software\\Wine\\AppDefaults\\$exe\\X11 Driver" /v Managed /t REG_SZ /d N /f \
      >/dev/null 2>&1 </dev/null
  done
  touch "$stamp"
}

# Sets the system DPI of the prefix (96 or 144); the wineserver must restart to see it.
wine_set_dpi() {
  local dpi="$1"
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1 </dev/null
}

# One persistent wineserver for a whole run, with its helpers started and warmed
# while their output goes nowhere (they inherit standard handles otherwise).
wine_start_server() {
  wineserver -p >/dev/null 2>&1 </dev/null || true  # already running is fine
  wine cmd /c exit >/dev/null 2>&1 </dev/null || true
  # The desktop process (explorer.exe) starts with the first window; started by a
  # test it would keep that test's output pipe open, and ctest would wait for it.
  wine rundll32.exe user32.dll,GetDesktopWindow >/dev/null 2>&1 </dev/null || true
}

wine_stop_server() {
  wineserver -k >/dev/null 2>&1 || true
  # Wait until it is gone: a new "wineserver -p" right after would fail otherwise.
  wineserver -w >/dev/null 2>&1 </dev/null || true
}

# Starts Xvfb on a free display unless one is usable already.
start_xvfb() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then return 0; fi
  local n
  for n in $(seq 90 130); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
      XVFB_PID=$!
      export DISPLAY=":$n"
      local i
      for i in $(seq 1 100); do
        xdpyinfo >/dev/null 2>&1 && return 0
        sleep 0.1
      done
    fi
  done
  echo "could not start Xvfb" >&2
  return 1
}

stop_xvfb() {
  if [ -n "${XVFB_PID:-}" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi
}
