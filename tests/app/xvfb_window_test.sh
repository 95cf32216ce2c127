#!/usr/bin/env bash
# The real ketra-server on a real X display (run inside xvfb-run): its window comes up where the
# layout puts it, at its size, in clBtnFace with white edit boxes and its icon; a screenshot of
# the screen and of the window go into the build folder; closing the window as a window
# manager does ends the program with exit code 0.
# Usage: xvfb_window_test.sh KETRA_SERVER X11_WINDOW_TOOL OUTPUT_DIR
set -euo pipefail
server=$1 tool=$2 out=$3
mkdir -p "$out"
KETRA_RUNTIME_DIR=$(mktemp -d)
export KETRA_RUNTIME_DIR
pipes=$(mktemp -d)
trap 'rm -rf "$KETRA_RUNTIME_DIR" "$pipes"' EXIT

fail() { echo "FAILED: $*" >&2; exit 1; }

# The server holds the only writing end of a pipe: its end is the pipe's end of file, which a
# bounded read waits for.
ended="$pipes/ended"
mkfifo "$ended"
exec {hold}<>"$ended"  # a reader, so that the server's open for writing does not block
"$server" >"$out/xvfb-server.out" 2>"$out/xvfb-server.err" 3>"$ended" &
pid=$!
exec {ends}<"$ended" {hold}>&-
id=$("$tool" await "Ketra Msg Server" 30000) || fail "the window did not come up"

import -window root "$out/ketra-server-screen.png"
import -window "$id" "$out/ketra-server-window.png"
echo "screenshots: $out/ketra-server-screen.png $out/ketra-server-window.png"

geometry=$(xwininfo -id "$id" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
  /Width:/{w=$NF} /Height:/{h=$NF} END{print x","y","w","h}')
# No window manager draws a frame here: the outer size is the client size.
[ "$geometry" = "306,312,274,158" ] || fail "window geometry $geometry, expected 306,312,274,158"

pixel() { convert "$out/ketra-server-window.png" -format "%[pixel:p{$1,$2}]" info:; }
face=$(pixel 265 150)         # below the edit boxes, right of everything
inside_edit=$(pixel 120 106)  # inside Edit1, right of its text
[ "$face" = "srgb(212,208,200)" ] || fail "window colour $face, expected clBtnFace"
[ "$inside_edit" = "srgb(255,255,255)" ] || fail "edit box colour $inside_edit, expected white"
# The captions are drawn: dark pixels inside Button1 and where Label2 stands.
dark() { convert "$out/ketra-server-window.png" -crop "$1" +repage -threshold 40% \
  -format "%[fx:mean<1?1:0]" info:; }
[ "$(dark 111x15+13+21)" = 1 ] || fail "no caption drawn on Button1"
[ "$(dark 160x13+8+72)" = 1 ] || fail "no text drawn for Label2"

xprop -id "$id" _NET_WM_ICON | grep -q "32 x 32" || fail "the window has no 32x32 icon"

"$tool" close "$id"
read_status=0
read -r -t 30 -u "$ends" _ || read_status=$?
[ "$read_status" -le 128 ] || fail "ketra-server did not end within 30 s of its window being closed"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "ketra-server ended with $status after its window was closed"
echo "window test passed"
