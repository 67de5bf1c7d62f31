# Shared helpers for tests that meet the built program as a user does: a real window on
# a private Xvfb display, real X key and pointer events, screenshots. Source it from a
# bash test that runs under tests/with-xvfb.sh (DISPLAY is set).
#
# KELVANE_BIN      the binary to run (required)
# KELVANE_LAUNCHER an optional command put before it (the sanitizer check)
#
# A program still running when the sourcing script exits is ended (kelvane_cleanup is
# the EXIT trap; a script that sets a trap of its own calls it there).

readonly KELVANE_TITLE="Kelvane 3, Halloween, 2003, Brannoch"
kelvane_pid=""
kelvane_window=""
kelvane_run_dir=""
kelvane_wrapper=""
# Extra VAR=value words put in the program's environment by start_kelvane only, so that
# the helpers' own tools (xdotool, ImageMagick) never see them.
kelvane_env=()
# Scratch space for captures (a test may cd there), removed at exit unless
# KELVANE_KEEP_CAPTURES is set.
kelvane_scratch=$(mktemp -d)

fail() { echo "FAIL: $*" >&2; exit 1; }

# Polls a command until it succeeds: poll_until SECONDS command args...
poll_until() {
  local limit=$1 i
  shift
  for i in $(seq 1 $((limit * 20))); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}

# Starts the program and waits until its window is mapped and has the keyboard focus;
# sets kelvane_pid (the program, or its launcher) and kelvane_window. Extra arguments
# go to the program.
#
# The program runs in a session of its own under a small wrapper that records its exit
# status in a file, so wait_kelvane works from any subshell and stop_kelvane can end
# the launcher and the program together.
start_kelvane() {
  kelvane_run_dir=$(mktemp -d)
  # shellcheck disable=SC2016,SC2086
  setsid bash -c '
    dir=$1; shift
    "$@" & echo $! >"$dir/pid"
    wait $!
    echo $? >"$dir/status.part" && mv "$dir/status.part" "$dir/status"
  ' kelvane-wrapper "$kelvane_run_dir" env "${kelvane_env[@]}" ${KELVANE_LAUNCHER:-} "$KELVANE_BIN" "$@" \
    </dev/null >"$kelvane_run_dir/stdout" 2>"$kelvane_run_dir/stderr" &
  kelvane_wrapper=$!
  poll_until 10 test -s "$kelvane_run_dir/pid" || fail "the program did not start"
  kelvane_pid=$(cat "$kelvane_run_dir/pid")
  local i
  for i in $(seq 1 400); do
    kelvane_window=$(xdotool search --onlyvisible --name "^${KELVANE_TITLE}\$" 2>/dev/null | head -n 1)
    if [ -n "$kelvane_window" ]; then
      xdotool windowfocus --sync "$kelvane_window" 2>/dev/null || fail "could not focus the window"
      return 0
    fi
    [ -e "$kelvane_run_dir/status" ] && fail "the program ended (status $(cat "$kelvane_run_dir/status")) before its window appeared: $(cat "$kelvane_run_dir/stderr")"
    sleep 0.05
  done
  fail "no window titled '$KELVANE_TITLE' appeared"
}

# What the program wrote, so far, to its standard output and error.
kelvane_stdout() { cat "$kelvane_run_dir/stdout"; }
kelvane_stderr() { cat "$kelvane_run_dir/stderr"; }

# Fails if the program wrote anything: it has no messages. A sanitizer launcher may
# speak for itself on stderr, so stderr is judged only without one.
expect_silence() {
  [ -z "$(kelvane_stdout)" ] || fail "the program printed: $(kelvane_stdout)"
  if [ -z "${KELVANE_LAUNCHER:-}" ]; then
    [ -z "$(kelvane_stderr)" ] || fail "the program wrote to stderr: $(kelvane_stderr)"
  fi
}

# True while the program runs.
kelvane_alive() { [ -n "$kelvane_run_dir" ] && [ ! -e "$kelvane_run_dir/status" ]; }

# The process id of the program itself, below any launcher: the one process of the
# program's session that runs KELVANE_BIN.
kelvane_program_pid() {
  local want group pid
  want=$(readlink -f "$KELVANE_BIN")
  group=$(ps -o pgid= -p "$kelvane_pid" 2>/dev/null | tr -d ' ')
  [ -n "$group" ] || return 1
  for pid in $(pgrep -g "$group"); do
    [ "$(readlink -f "/proc/$pid/exe" 2>/dev/null)" = "$want" ] && { echo "$pid"; return 0; }
  done
  return 1
}

# Sends keys (xdotool key names: q, a, z, Z, 2, 3, space, Left, F1, ctrl+c, 0xe9 ...)
# through the X server's input path (XTEST) to the focused window, as a keyboard would.
send_key() {
  xdotool key --clearmodifiers --delay 10 "$@" 2>/dev/null
}

# Waits for the program to end (at most $1 seconds, default 10) and prints its status;
# prints "timeout" and ends it if it is still running then.
wait_kelvane() {
  local limit=${1:-10}
  if poll_until "$limit" test -e "$kelvane_run_dir/status"; then
    cat "$kelvane_run_dir/status"
    return 0
  fi
  stop_kelvane
  echo timeout
}

# Quits with 'q' and checks that the program ends at once with status 255 (exit(-1)).
quit_with_255() {
  send_key q
  local status
  status=$(wait_kelvane 10)
  [ "$status" = 255 ] || fail "'q' should end the program with status 255, got: $status $(kelvane_stderr)"
}

# Ends a program still running, its launcher included.
stop_kelvane() {
  if [ -n "$kelvane_pid" ] && kelvane_alive; then
    # The wrapper leads a session of its own: end that process group, nothing else.
    local group
    group=$(ps -o pgid= -p "$kelvane_pid" 2>/dev/null | tr -d ' ')
    [ -n "$group" ] && kill -9 -- "-$group" 2>/dev/null
  fi
  # Reaped here, quietly, rather than reported by the shell as killed.
  [ -n "$kelvane_wrapper" ] && wait "$kelvane_wrapper" 2>/dev/null
  kelvane_wrapper=""
  kelvane_pid=""
}

# Ends the program and removes the scratch space.
kelvane_cleanup() {
  stop_kelvane
  if [ -n "${KELVANE_KEEP_CAPTURES:-}" ]; then
    echo "captures kept in $kelvane_scratch" >&2
  else
    rm -rf "$kelvane_scratch"
  fi
}
trap kelvane_cleanup EXIT

# Captures the window's picture to the given PNG file.
capture_window() {
  import -window "$kelvane_window" "$1" 2>/dev/null || fail "could not capture the window"
}

# Prints the number of pixels of a PNG whose colour is within 'fuzz' of a colour:
# count_colour file.png "#ff0000" 10%
count_colour() {
  convert "$1" -fuzz "${3:-10%}" -fill white -opaque "$2" -fill black +opaque white \
    -format '%[fx:int(mean*w*h+0.5)]' info: 2>/dev/null
}

# Prints how many pixels two PNGs of equal size differ in.
pixels_differing() {
  compare -metric AE "$1" "$2" null: 2>&1 | awk '{print int($1)}'
}

# Captures until two captures in a row are the same picture (a paused program has
# finished its last frame); leaves that picture in the given file.
capture_settled() {
  local out=$1 previous
  previous=$(mktemp --suffix=.png)
  capture_window "$previous"
  local i
  for i in $(seq 1 100); do
    sleep 0.1
    capture_window "$out"
    if [ "$(pixels_differing "$previous" "$out")" = 0 ]; then
      rm -f "$previous"
      return 0
    fi
    cp "$out" "$previous"
  done
  rm -f "$previous"
  fail "the picture never settled"
}

# Pauses the animation ('a') and leaves the settled picture in the given file.
pause_and_capture() {
  send_key a
  capture_settled "$1"
}

# The thin axis-parallel lines of a picture: a lit pixel with unlit pixels 5 away on
# both sides across the line counts towards its row (a horizontal line), or towards its
# column (a vertical one). Solid bodies hardly count; the box's edges do. Prints
# "rows R0 R1 ... cols C0 C1 ...", the counts per row and per column.
thin_line_counts() {
  local size w h rows cols
  size=$(identify -format '%w %h' "$1") || fail "cannot read $1"
  read -r w h <<<"$size"
  rows=$(mktemp) cols=$(mktemp)
  # Lit pixels without lit pixels 5 rows above and below (horizontal lines), or 5
  # columns left and right (vertical ones); then their mean per row and per column.
  convert "$1" -separate -evaluate-sequence Max -threshold 12% -write mpr:lit +delete \
    \( mpr:lit \( mpr:lit -roll +0+5 -negate \) -compose multiply -composite \
       \( mpr:lit -roll +0-5 -negate \) -compose multiply -composite \
       -scale "1x${h}!" -depth 16 -compress none -write "pgm:$rows" \) +delete \
    mpr:lit \( mpr:lit -roll +5+0 -negate \) -compose multiply -composite \
    \( mpr:lit -roll -5+0 -negate \) -compose multiply -composite \
    -scale "${w}x1!" -depth 16 -compress none "pgm:$cols" || fail "cannot analyse $1"
  {
    printf 'rows'
    awk -v n="$w" 'FNR > 3 { for (i = 1; i <= NF; i++) printf " %d", int($i * n / 65535 + 0.5) }' "$rows"
    printf ' cols'
    awk -v n="$h" 'FNR > 3 { for (i = 1; i <= NF; i++) printf " %d", int($i * n / 65535 + 0.5) }' "$cols"
    echo
  }
  rm -f "$rows" "$cols"
}

# Prints "left top right bottom" of the outline: the outermost rows and columns whose
# thin lines hold at least min_length pixels, or "none". Use it where nothing can hide
# the outline (the orthographic view draws the box's top edges in front of everything).
outline_bounds() {
  thin_line_counts "$1" | awk -v min="${2:-100}" '{
    top = -1; left = -1
    for (i = 2; $i != "cols"; i++) if ($i >= min) { if (top < 0) top = i - 2; bottom = i - 2 }
    c = i + 1
    for (i = c; i <= NF; i++) if ($i >= min) { if (left < 0) left = i - c; right = i - c }
    if (top < 0 || left < 0) print "none"; else print left, top, right, bottom
  }'
}

# True when two "left top right bottom" lists agree to within tol pixels each:
# bounds_near "$(outline_bounds f.png)" "63 47 576 432" 1
bounds_near() {
  awk -v a="$1" -v b="$2" -v tol="$3" 'BEGIN {
    if (split(a, x) != 4 || split(b, y) != 4) exit 1
    for (i = 1; i <= 4; i++) { d = x[i] - y[i]; if (d < -tol || d > tol) exit 1 }
  }'
}

# Fails unless the outermost thin lines of a still picture lie at "left top right
# bottom", within tol pixels.
expect_outline() { # picture "left top right bottom" tol what
  local got
  got=$(outline_bounds "$1")
  bounds_near "$got" "$2" "$3" || fail "$4: outline at $got, want $2 (+-$3)"
}

# Prints the strength of the four edges of an expected outline "left top right bottom":
# for each edge, the longest thin line within tol pixels of its place, in the order
# left top right bottom.
outline_strength() { # picture "left top right bottom" tol
  thin_line_counts "$1" | awk -v want="$2" -v tol="${3:-2}" '{
    split(want, e)
    for (i = 2; $i != "cols"; i++) row[i - 2] = $i
    c = i + 1
    for (i = c; i <= NF; i++) col[i - c] = $i
    printf "%d %d %d %d\n", best(col, e[1]), best(row, e[2]), best(col, e[3]), best(row, e[4])
  }
  function best(a, at,   m, j) { m = 0; for (j = at - tol; j <= at + tol; j++) if (a[j] > m) m = a[j]; return m }'
}

# While the animation runs, checks that the outline "left top right bottom" is on
# screen, each edge within tol pixels of its place: for each edge the strongest thin
# line near its place over several frames a moment apart must hold at least min_length
# pixels. In the perspective view the bodies pass in front of the box's far edges and
# hide parts of them, but they keep moving and the box does not. Prints the strengths.
outline_in_motion() { # "left top right bottom" tol min_length
  local i frame strengths="" best
  for i in 1 2 3 4 5 6 7 8; do
    frame="$kelvane_scratch/motion-$i.png"
    capture_window "$frame"
    strengths+="$(outline_strength "$frame" "$1" "$2")"$'\n'
    best=$(awk '{ for (i = 1; i <= 4; i++) if ($i > b[i]) b[i] = $i }
      END { print b[1] + 0, b[2] + 0, b[3] + 0, b[4] + 0 }' <<<"$strengths")
    awk -v min="$3" '{ for (i = 1; i <= 4; i++) if ($i < min) exit 1 }' <<<"$best" && { echo "$best"; return 0; }
    sleep 0.12
  done
  echo "$best"
  return 1
}

# Fails unless the outline "left top right bottom" is seen in motion (see above).
expect_outline_in_motion() { # "left top right bottom" what
  local strengths
  strengths=$(outline_in_motion "$1" 2 60) || fail "$2: no outline at $1 (edge strengths $strengths)"
}

# Prints how many lit pixels lie outside the rectangle left top right bottom.
lit_outside() {
  convert "$1" -separate -evaluate-sequence Max -threshold 12% -fill black \
    -draw "rectangle $2,$3 $4,$5" -format '%[fx:int(mean*w*h+0.5)]\n' info:
}

# Prints one line per separate lit shape (8-connected lit pixels) of at least min_area
# pixels, the largest first: "area red green blue left top right bottom", the colour
# being the shape's mean (0..255).
lit_shapes() {
  convert "$1" -depth 8 -compress none ppm:- | awk -v min="${2:-30}" '
    function find(a) { while (parent[a] != a) { parent[a] = parent[parent[a]]; a = parent[a] } return a }
    function join(a, b) { a = find(a); b = find(b); if (a != b) parent[a] = b }
    { for (i = 1; i <= NF; i++) v[n++] = $i }
    END {
      w = v[1]; h = v[2]; base = 4
      for (p = 0; p < w * h; p++) {
        r = v[base + 3 * p]; g = v[base + 3 * p + 1]; b = v[base + 3 * p + 2]
        m = r; if (g > m) m = g; if (b > m) m = b
        if (m <= 30) continue
        lit[p] = 1; parent[p] = p
        x = p % w
        if (x > 0 && (p - 1) in lit) join(p, p - 1)
        if (p >= w) {
          if ((p - w) in lit) join(p, p - w)
          if (x > 0 && (p - w - 1) in lit) join(p, p - w - 1)
          if (x < w - 1 && (p - w + 1) in lit) join(p, p - w + 1)
        }
      }
      for (p in lit) {
        p += 0; c = find(p); x = p % w; y = int(p / w)
        if (!(c in area)) { l[c] = x; rt[c] = x; t[c] = y; bt[c] = y }
        area[c]++
        sr[c] += v[base + 3 * p]; sg[c] += v[base + 3 * p + 1]; sb[c] += v[base + 3 * p + 2]
        if (x < l[c]) l[c] = x; if (x > rt[c]) rt[c] = x; if (y < t[c]) t[c] = y; if (y > bt[c]) bt[c] = y
      }
      for (c in area) if (area[c] >= min)
        printf "%d %d %d %d %d %d %d %d\n", area[c], sr[c] / area[c], sg[c] / area[c], sb[c] / area[c], l[c], t[c], rt[c], bt[c]
    }' | sort -rn
}
