# Drives the demo through two races: run by the front-menu race test under a virtual X server,
# in a copy of the demo data, with the capture tool and the program as its arguments.
CAPTURE="$1"
PROGRAM="$2"
# The red, green and blue of a pixel of a captured 800 x 600 picture.
pixel() { od -An -tu1 -j $((15 + ($3 * 800 + $2) * 3)) -N3 "$1" 2>/dev/null; }
# Whether the pixel is the level's sky (blue, bright) or the front menu's dark top.
is_sky() { set -- $(pixel "$1" 400 20); [ -n "$3" ] && [ "$3" -gt 180 ] && [ "$1" -gt 100 ]; }
is_front() { set -- $(pixel "$1" 400 20); [ -n "$3" ] && [ "$1" -gt 10 ] && [ "$1" -lt 40 ] && [ "$3" -lt 60 ]; }
wait_log() { for i in $(seq 1 900); do grep -q "$1" program.log && return 0; sleep 0.2; done; return 1; }
# Waits until the log holds the line at least the given number of times.
wait_count() { for i in $(seq 1 900); do [ "$(grep -c "$1" program.log)" -ge "$2" ] && return 0; sleep 0.2; done; echo "timed out waiting for $1" >&2; return 1; }
(
  for i in $(seq 1 900); do xwininfo -name "qz Demo" >/dev/null 2>&1 && break; sleep 0.2; done
  wait_log "qzEngine .Build"
  id=$(timeout 10 xdotool search --name "qz Demo" | head -n 1)
  # The front menu shows once the start-up configuration has run to its end.
  for i in $(seq 1 600); do
    "$CAPTURE" "$id" front1.ppm 2>/dev/null
    is_front front1.ppm && break
    sleep 0.2
  done
  sleep 1
  # The frame rate counter off, the HUD off (its race clock would tick in the pictures), the
  # pointer off the window, the keys to the window.
  echo FPS 0
  echo VAR HUDEnabled 0
  timeout 10 xdotool mousemove 1270 1010
  timeout 10 xdotool search --name "qz Demo" windowfocus --sync
  sleep 2
  "$CAPTURE" "$id" front1.ppm
  for race in 1 2; do
    timeout 10 xdotool key r
    n=100
    while [ $n -lt 900 ]; do
      n=$((n + 1))
      "$CAPTURE" "$id" race$race-$n.ppm 2>/dev/null
      is_sky race$race-$n.ppm && break
    done
    # The level fades in under the camera's fly-by, which a key skips (once it is armed, half a
    # second of the level's time in); whether the key or the fly-by's end starts the countdown,
    # the race start binds the player's car to the chase view ("InputIndex = 0" in the log, once
    # a race) and holds every car on the grid until "GO!", when the computer cars drive off.
    sleep 2
    timeout 10 xdotool key space
    wait_count "InputIndex = 0" $race
    sleep 1.5
    "$CAPTURE" "$id" level$race.ppm
    if [ $race = 1 ]; then
      # The accelerate key, held from the countdown on, drives the car down the road once the
      # start releases it (the level's clock may run behind the wall's: a generous wait).
      timeout 10 xdotool keydown Up
      sleep 9
      "$CAPTURE" "$id" drive1.ppm
      timeout 10 xdotool keyup Up
    fi
    timeout 10 xdotool key Escape
    for i in $(seq 1 300); do
      "$CAPTURE" "$id" front$((race + 1)).ppm 2>/dev/null
      is_front front$((race + 1)).ppm && break
      sleep 0.2
    done
  done
  for try in $(seq 1 30); do
    timeout 10 xdotool key q
    sleep 2
    xwininfo -name "qz Demo" >/dev/null 2>&1 || break
  done
) | timeout 500 "$PROGRAM" >program.log 2>&1
echo exit=$?
