# Helpers for the soak, storm and window-fault tests: several program instances at once,
# their real process ids behind a launcher, resident memory, and a check that a
# screenshot shows the box as the default camera sees it. Source it after
# tests/e2e/lib.sh (for KELVANE_TITLE and fail), under a running X display.

declare -A launched_pid=() launched_window=()

# Starts "$@" through KELVANE_LAUNCHER in the background under the given name and waits
# for a window with the program's title that no earlier instance owns.
launch() {
  local name=$1 known window i
  shift
  known=" ${launched_window[*]} "
  # shellcheck disable=SC2086
  ${KELVANE_LAUNCHER:-} "$@" &
  launched_pid[$name]=$!
  for i in $(seq 1 400); do
    for window in $(xdotool search --onlyvisible --name "^${KELVANE_TITLE}\$" 2>/dev/null); do
      if [[ $known != *" $window "* ]]; then
        launched_window[$name]=$window
        return 0
      fi
    done
    kill -0 "${launched_pid[$name]}" 2>/dev/null || fail "$name ended before its window appeared"
    sleep 0.05
  done
  fail "no window of $name appeared"
}

is_alive() { kill -0 "${launched_pid[$1]}" 2>/dev/null; }

# The id of the process running the executable $2 among the named instance and its
# descendants: the launcher (the sanitizer check) runs the program as a child.
program_pid() {
  local queue=("${launched_pid[$1]}") exe=$2 pid
  while [ ${#queue[@]} -gt 0 ]; do
    pid=${queue[0]}
    queue=("${queue[@]:1}")
    [ "$(readlink -f "/proc/$pid/exe" 2>/dev/null)" = "$exe" ] && { echo "$pid"; return 0; }
    # shellcheck disable=SC2207
    queue+=($(cat /proc/"$pid"/task/*/children 2>/dev/null))
  done
  return 1
}

# Resident memory in KiB, or nothing once the process is gone.
rss_kib() {
  awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null
}

# The same with its parts: "total anonymous file-backed shared", in KiB.
rss_parts_kib() {
  awk '/^(VmRSS|RssAnon|RssFile|RssShmem):/ { v[$1] = $2 }
       END { if ("VmRSS:" in v) print v["VmRSS:"], v["RssAnon:"], v["RssFile:"], v["RssShmem:"] }' \
    "/proc/$1/status" 2>/dev/null
}

# Waits at most $2 seconds for the named instance to end; sets exit_status to its status
# or to "timeout" (after which it is killed). Runs in this shell, so wait can reap it.
exit_status=""
await_exit() {
  local name=$1 limit=$2 pid=${launched_pid[$1]} i
  exit_status=timeout
  for i in $(seq 1 $((limit * 20))); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      exit_status=$?
      return 0
    fi
    sleep 0.05
  done
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}

stop_all() {
  local name
  for name in "${!launched_pid[@]}"; do
    kill -9 "${launched_pid[$name]}" 2>/dev/null && wait "${launched_pid[$name]}" 2>/dev/null
  done
}

capture() {
  import -window "${launched_window[$1]}" "$2" 2>/dev/null
}

# Percentage of sample points on the four edges of the box's top face (z = boxHalfZ) at
# which a screenshot shows a thin bright line where the default camera (perspective,
# zoom 0.8) puts it in a window of the screenshot's size. Bright on the line and dark a
# few pixels to either side is what a 2-pixel edge looks like and a body does not, so
# a picture without the box, with another zoom or from above scores near 0 and the
# default picture scores high even with bodies in front of parts of the edges.
# The corners are projected here from the camera's definition: eye (0, -0.75, -55)
# looking at the origin with z up, vertical field of view 45 x 0.8 degrees.
box_score() {
  local png=$1 size
  size=$(identify -format '%w %h' "$png" 2>/dev/null) || { echo 0; return; }
  convert "$png" -colorspace gray -depth 8 gray:- 2>/dev/null | od -An -v -tu1 -w"${size%% *}" |
    awk -v size="$size" '
      function project(px, py, pz,   ye, ze, f) {
        ye = -fz * (py + 0.75) + fy * (pz + 55)
        ze = -(fy * (py + 0.75) + fz * (pz + 55))
        f = 1 / (sin(fov / 2) / cos(fov / 2))
        sx = (f / aspect * px / -ze + 1) * w / 2
        sy = h - (f * ye / -ze + 1) * h / 2
      }
      function lit(x, y) { x = int(x + 0.5); y = int(y + 0.5)
        return x >= 0 && x < w && y >= 0 && y < h ? pix[y, x] : 0 }
      function near(x, y, dx, dy,   k) {
        for (k = -2; k <= 2; k++) if (lit(x + k * dx, y + k * dy) > 80) return 1
        return 0 }
      function edge(ax, ay, bx, by,   n, i, t, x, y, dx, dy) {
        # (dx, dy) is the unit normal of the edge on screen.
        dx = by - ay; dy = ax - bx; n = sqrt(dx * dx + dy * dy); dx /= n; dy /= n
        for (i = 1; i < 20; i++) {
          t = 0.05 + 0.9 * i / 20; x = ax + t * (bx - ax); y = ay + t * (by - ay)
          samples++
          if (near(x, y, dx, dy) && lit(x + 7 * dx, y + 7 * dy) < 40 && lit(x - 7 * dx, y - 7 * dy) < 40) hits++
        }
      }
      BEGIN { split(size, s, " "); w = s[1]; h = s[2]; aspect = w / h
              pi = atan2(0, -1); fov = 45 * 0.8 * pi / 180
              n = sqrt(0.75 * 0.75 + 55 * 55); fy = 0.75 / n; fz = 55 / n }
      { for (i = 1; i <= NF; i++) pix[NR - 1, i - 1] = $i }
      END {
        if (NR != h) { print 0; exit }
        split("-20 -15 20 -15 20 15 -20 15", c, " ")
        for (k = 0; k < 4; k++) { project(c[2 * k + 1], c[2 * k + 2], 50); cx[k] = sx; cy[k] = sy }
        for (k = 0; k < 4; k++) edge(cx[k], cy[k], cx[(k + 1) % 4], cy[(k + 1) % 4])
        print int(100 * hits / samples)
      }'
}
