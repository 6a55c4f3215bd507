# Sourced: a fresh 32-bit-capable Wine prefix in a temporary folder, and a
# virtual display for the GUI tests. Call zel_wine_cleanup when done.
ZEL_WINE_TMP=$(mktemp -d /tmp/zelwine.XXXXXX)
export WINEPREFIX="$ZEL_WINE_TMP/prefix"
export WINEDEBUG=-all
# No .NET or HTML engine downloads: there is no network, and the offers are
# dialogs that would block a test.
export WINEDLLOVERRIDES="mscoree,mshtml="

zel_wine_display=$((100 + RANDOM % 800))
Xvfb ":$zel_wine_display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
ZEL_XVFB_PID=$!
export DISPLAY=":$zel_wine_display"

wineboot -i >/dev/null 2>&1

zel_wine_cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  kill "$ZEL_XVFB_PID" >/dev/null 2>&1 || true
  rm -rf "$ZEL_WINE_TMP"
}
