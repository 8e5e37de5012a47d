# Opens the race menu during the demo race and works it by keys, as a player does: run by the
# race menu test under a virtual X server, in a copy of the demo data holding
# tests/data/race_menu, with the capture tool and the program as its arguments. RaceMenu.cfg
# binds the keys pressed here to the pictures the test compares; each step waits for the
# program's lines, never for the wall clock alone.
CAPTURE="$1"
PROGRAM="$2"
# The red, green and blue of a pixel of a captured 800 x 600 picture.
pixel() { od -An -tu1 -j $((15 + ($3 * 800 + $2) * 3)) -N3 "$1" 2>/dev/null; }
# Whether the pixel is the front menu's dark top.
is_front() { set -- $(pixel "$1" 400 20); [ -n "$3" ] && [ "$1" -gt 10 ] && [ "$1" -lt 40 ] && [ "$3" -lt 60 ]; }
# Waits until the log holds the line at least the given number of times.
wait_count() {
  for i in $(seq 1 3000); do
    [ "$(grep -c "$1" program.log)" -ge "$2" ] && return 0
    sleep 0.2
  done
  echo "timed out waiting for $1" >&2
  return 1
}
# Captures the window until it shows the front menu.
wait_front() {
  for i in $(seq 1 900); do
    "$CAPTURE" "$id" "$1" 2>/dev/null
    is_front "$1" && return 0
    sleep 0.2
  done
  echo "timed out waiting for the front menu" >&2
  return 1
}
(
  for i in $(seq 1 900); do xwininfo -name "qz Demo" >/dev/null 2>&1 && break; sleep 0.2; done
  wait_count "qzEngine .Build" 1
  id=$(timeout 10 xdotool search --name "qz Demo" | head -n 1)
  wait_front front1.ppm
  # The pointer off the window, the keys to the window.
  timeout 10 xdotool mousemove 1270 1010
  timeout 10 xdotool search --name "qz Demo" windowfocus --sync
  sleep 1
  "$CAPTURE" "$id" front1.ppm
  # R: the race, held a few seconds after GO (Shot0001); M opens the race menu over it
  # (Shot0002); Return clicks Continue and the race goes on (Shot0003).
  timeout 10 xdotool key r
  wait_count "SCREENSHOT: Shot0001" 1
  timeout 10 xdotool key m
  wait_count "SCREENSHOT: Shot0002" 1
  timeout 10 xdotool key Return
  wait_count "SCREENSHOT: Shot0003" 1
  # M again, and Escape leaves the race from the open menu for the front menu.
  timeout 10 xdotool key m
  wait_count "SCREENSHOT: Shot0004" 1
  timeout 10 xdotool key Escape
  wait_front front2.ppm
  for try in $(seq 1 30); do
    timeout 10 xdotool key q
    sleep 2
    xwininfo -name "qz Demo" >/dev/null 2>&1 || break
  done
) | timeout 1200 "$PROGRAM" RaceMenu.cfg >program.log 2>&1
echo exit=$?
