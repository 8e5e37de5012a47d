# Plays the demo by keys as a player does, for the display tests. It runs in the current folder
# (a copy of the demo data holding the test's own start-up files) on a virtual X server of its
# own; its arguments are the capture tool, the program, the program's start-up file, then the
# steps:
#   key K        sends the key K to the game window (xdotool's key names)
#   log LINE     waits until the program's log holds LINE
#   front FILE   captures the window into FILE until it shows the front menu
#   lose         ends the X server under the running program, which must then end by itself
# It first waits for the front menu (captured into front1.ppm) and gives the window the keys;
# after the steps it presses Q on the front menu until the window goes, unless the display was
# lost. Every step waits for the program, never for the wall clock alone. The last line it
# prints is "exit=" and the program's exit status.
CAPTURE="$1"
PROGRAM="$2"
START="$3"
shift 3

# The server picks a free display itself and writes its number.
rm -f display.txt
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>display.txt >xvfb.log 2>&1 &
XVFB=$!
for i in $(seq 1 300); do [ -s display.txt ] && break; sleep 0.1; done
DISPLAY=":$(cat display.txt)"
export DISPLAY

# The red, green and blue of a pixel of a captured 800 x 600 picture.
pixel() { od -An -tu1 -j $((15 + ($3 * 800 + $2) * 3)) -N3 "$1" 2>/dev/null; }
# Whether the pixel is the front menu's dark top.
is_front() { set -- $(pixel "$1" 400 20); [ -n "$3" ] && [ "$1" -gt 10 ] && [ "$1" -lt 40 ] && [ "$3" -lt 60 ]; }
# Waits until the log holds the line.
wait_log() {
  for i in $(seq 1 3000); do
    grep -q "$1" program.log 2>/dev/null && return 0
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
  wait_log "qzEngine .Build"
  id=$(timeout 10 xdotool search --name "qz Demo" | head -n 1)
  wait_front front1.ppm
  # The pointer off the window, the keys to the window.
  timeout 10 xdotool mousemove 1270 1010
  timeout 10 xdotool search --name "qz Demo" windowfocus --sync
  sleep 1
  "$CAPTURE" "$id" front1.ppm
  lost=0
  while [ $# -gt 0 ]; do
    case "$1" in
      key) timeout 10 xdotool key "$2"; shift 2 ;;
      log) wait_log "$2"; shift 2 ;;
      front) wait_front "$2"; shift 2 ;;
      lose)
        kill "$XVFB"
        lost=1
        for i in $(seq 1 600); do grep -q "Shutting down" program.log && break; sleep 0.2; done
        shift ;;
      *) echo "unknown step $1" >&2; shift ;;
    esac
  done
  if [ $lost = 0 ]; then
    for try in $(seq 1 30); do
      timeout 10 xdotool key q
      sleep 2
      xwininfo -name "qz Demo" >/dev/null 2>&1 || break
    done
  fi
) | timeout 1300 "$PROGRAM" "$START" >program.log 2>&1
echo exit=$?
kill "$XVFB" 2>/dev/null
wait "$XVFB" 2>/dev/null
