# Plays the demo movie as `make run ARGS=Movie.cfg` does: run by the movie test under a virtual X
# server, in a copy of the demo data whose movie is a long one, with the capture tool and the
# program as its arguments. It captures the playing movie at several of its times, stops it with
# Escape, then waits for the front menu and ends the program.
CAPTURE="$1"
PROGRAM="$2"
# The red, green and blue of a pixel of a captured 800 x 600 picture.
pixel() { od -An -tu1 -j $((15 + ($3 * 800 + $2) * 3)) -N3 "$1" 2>/dev/null; }
dark() { [ -n "$3" ] && [ "$1" -lt 24 ] && [ "$2" -lt 24 ] && [ "$3" -lt 24 ]; }
bright() { [ -n "$3" ] && { [ "$1" -gt 100 ] || [ "$2" -gt 100 ] || [ "$3" -gt 100 ]; }; }
# Black above and below, a lit bar between: the movie shows.
is_movie() { dark $(pixel "$1" 400 20) && dark $(pixel "$1" 400 580) && bright $(pixel "$1" 400 150); }
# The front menu's green Race button.
is_front() { set -- $(pixel "$1" 310 200); [ -n "$3" ] && [ "$1" -lt 60 ] && [ "$2" -gt 80 ] && [ "$3" -lt 90 ]; }
(
  for i in $(seq 1 900); do xwininfo -name "qz Demo" >/dev/null 2>&1 && break; sleep 0.2; done
  id=$(timeout 10 xdotool search --name "qz Demo" | head -n 1)
  # Four pictures of the playing movie, half a second or more apart.
  shots=0
  n=0
  while [ $n -lt 1500 ] && [ $shots -lt 4 ]; do
    n=$((n + 1))
    timeout 10 "$CAPTURE" "$id" shot.ppm 2>/dev/null
    if is_movie shot.ppm; then
      shots=$((shots + 1))
      mv shot.ppm movie$shots.ppm
      sleep 0.5
    else
      sleep 0.1
    fi
  done
  timeout 10 xdotool search --name "qz Demo" windowfocus --sync
  for try in 1 2 3 4 5; do
    timeout 10 xdotool key Escape
    for i in $(seq 1 50); do
      grep -q "stopped before its end" program.log && break 2
      sleep 0.2
    done
  done
  for i in $(seq 1 600); do
    timeout 10 "$CAPTURE" "$id" after.ppm 2>/dev/null
    is_front after.ppm && break
    sleep 0.2
  done
  echo EXIT
) | timeout 400 "$PROGRAM" Movie.cfg >program.log 2>&1
echo exit=$?
