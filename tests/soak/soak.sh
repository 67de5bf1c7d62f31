#!/usr/bin/env bash
# The long run: the program animates for KELVANE_SOAK_SECONDS (default 160) while a
# storm of input seeded by KELVANE_SOAK_SEED (default 1) goes to its window in bursts:
# the six command keys other than 'q' in random order, other keys, clicks and drags,
# resizes between 1x1 and 1600x1200, pauses and resumes, and now and then a long pause
# before resuming. After every burst the input is brought back to the defaults (zoom
# pressed back as often as it went forth, perspective, running, 640x480), and the
# program must still be alive and responsive: the box where the default camera puts
# it, and a picture that changes. Its resident memory is sampled throughout and must
# stop growing after the first minute. At the end 'q' must end it with status 255.
#
# The program prints nothing, so the bodies it creates are counted in a twin (the same
# main and library with a counting wrapper, counted_field.cpp) that gets every event of
# the storm at the same moment in a window beside it. Its count is exact for the twin;
# the program's own differs only by the timing of its frames.
#
# Runs under tests/with-xvfb.sh with a screen wide enough for both windows at 1600x1200.
# A summary goes to standard output and to KELVANE_SOAK_REPORT (default
# ./soak-report.txt).
set -u
here=$(dirname "$0")
source "$here/../e2e/lib.sh"
source "$here/soak_lib.sh"
: "${KELVANE_BIN:?}" "${KELVANE_COUNTED_BIN:?}"

seconds=${KELVANE_SOAK_SECONDS:-160}
seed=${KELVANE_SOAK_SEED:-1}
report=${KELVANE_SOAK_REPORT:-$PWD/soak-report.txt}
rss_log=${report%.*}-rss.txt   # every sample: seconds, then KiB total, anonymous, file, shared
if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -lt 20 ]; then
  fail "KELVANE_SOAK_SECONDS must be a whole number of at least 20"
fi
[[ $seed =~ ^[0-9]+$ ]] || fail "KELVANE_SOAK_SEED must be a whole number"
warmup=60          # seconds after which the resident memory must stop growing
min_box_score=42   # see box_score: frames of the default view score 48 to 98, a misplaced box 0 to 35

work=$kelvane_scratch
sampler=""
# shellcheck disable=SC2016 # run at exit, with the sampler then
session_hooks+=('[ -n "$sampler" ] && kill "$sampler" 2>/dev/null')

# glibc raises its mmap threshold each time a large mmapped block is freed, up to
# 32 MiB; from then on buffers of that size (the driver's, at every resize) come from
# the heap, and the heap keeps what they leave behind. The resident size then steps up
# once, at some random point of the storm, by tens of MiB, and stays there: the
# allocator's high-water mark, not memory in use. Fixed at glibc's initial 128 KiB,
# what is resident is what is in use, so a leak still shows and that step does not.
export MALLOC_MMAP_THRESHOLD_=131072
# ASan's allocator ignores that; what swings there is its quarantine, where freed
# memory waits before it is reused (256 MiB by default: the driver's buffers of the
# last resizes, or a few seconds of GLUT's per-frame shape arrays). A smaller one
# still catches a use after free of anything freed in the last few seconds; what it
# holds at any moment is allowed for when the memory is judged below.
quarantine_mib=0
if [ -n "${KELVANE_LAUNCHER:-}" ]; then
  quarantine_mib=32
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=$quarantine_mib"
fi

start_us=${EPOCHREALTIME/./}
elapsed() { echo $(((${EPOCHREALTIME/./} - start_us) / 1000000)); }

launch program "$KELVANE_BIN"
launch twin "$KELVANE_COUNTED_BIN"
windows=("${session_window[program]}" "${session_window[twin]}")
kelvane_window=${windows[0]}
# Side by side, so that neither covers the other at any size the storm sets.
xdo windowmove "${windows[1]}" 1800 150
pid=$(proc_find program "$KELVANE_BIN") || fail "cannot find the program's process"

(while kill -0 "$pid" 2>/dev/null; do
  echo "$(elapsed) $(rss_parts_kib "$pid")"
  sleep 1
done) >"$work/rss" &
sampler=$!

RANDOM=$seed
declare -A sent=()
zoom_steps=0 paused=0 width=640 height=480
cmd=()

# Each event goes to both windows, one after the other.
add_key() {
  local w
  for w in "${windows[@]}"; do cmd+=(key --window "$w" "$1"); done
  sent[$2]=$((${sent[$2]:-0} + 1))
}
add_resize() {
  local w kind=${3:-resize}
  width=$1 height=$2
  for w in "${windows[@]}"; do cmd+=(windowsize "$w" "$width" "$height"); done
  sent[$kind]=$((${sent[$kind]:-0} + 1))
}
add_sleep() { cmd+=(sleep "$1"); }

# The twin's count against what the design allows. The field is topped up to 35 at the
# start of every frame and loses only what falls out, so 35 <= created, and what is left
# (created - destroyed) is between 0 and 35. Every field body has unit scale and an
# effective radius of at least 1 (the dodecahedron's; at most sqrt(3 x 3.25), about
# 3.12), so it falls at least 12.5 units per simulated second and leaves the 100-unit
# box within 8 s (plus one step of at most 0.05 s): each of the 35 places has seen at
# least floor(simulated / 8.05) bodies fall out. No frame destroys more than 35, and no
# step is longer than 0.05 s.
expect_body_count() { # "bodies created C destroyed D frames F simulated S s"
  local created destroyed frames simulated least
  read -r created destroyed frames simulated < <(awk '{ print $3, $5, $7, $9 }' <<<"$1")
  [[ $created =~ ^[0-9]+$ && $destroyed =~ ^[0-9]+$ && $frames =~ ^[0-9]+$ && $simulated =~ ^[0-9]+[.][0-9]+$ ]] ||
    fail "the twin's count is not readable: '$1'"
  least=$(awk -v s="$simulated" 'BEGIN { print 35 * int(s / 8.05) }')
  ((created >= 35)) || fail "the twin created only $created bodies: $1"
  ((created - destroyed >= 0 && created - destroyed <= 35)) ||
    fail "the twin's field ended with $((created - destroyed)) bodies, not 0 to 35: $1"
  ((destroyed >= least)) || fail "the twin destroyed $destroyed bodies in $simulated simulated seconds; at least $least must have fallen out: $1"
  ((destroyed <= 35 * frames)) || fail "the twin destroyed more than 35 bodies a frame: $1"
  awk -v s="$simulated" -v f="$frames" 'BEGIN { exit !(s <= f * 0.05 + 1e-3) }' ||
    fail "the twin's steps add up to $simulated s over $frames frames, more than 0.05 s each: $1"
}

command_key() {
  local keys=(space 2 3 z Z a) key
  key=${keys[RANDOM % 6]}
  case $key in
    z) zoom_steps=$((zoom_steps + 1)) ;;
    Z) zoom_steps=$((zoom_steps - 1)) ;;
    a) paused=$((1 - paused)) ;;
  esac
  add_key "$key" "key $key"
}

# 'A' and 'Q' must not act as 'a' and 'q'; control characters, digits, function and
# arrow keys have no command. Never alt+q: that is still the character 'q'.
other_key() {
  local keys=(A Q 1 4 0 x Return Escape Tab BackSpace Delete F1 F12 Left Up Home
              ctrl+a ctrl+q ctrl+z shift+space)
  add_key "${keys[RANDOM % ${#keys[@]}]}" "other key"
}

click() {
  local w x=$((RANDOM % width)) y=$((RANDOM % height)) button=$((1 + RANDOM % 5))
  for w in "${windows[@]}"; do cmd+=(mousemove --window "$w" "$x" "$y" click "$button"); done
  sent[click]=$((${sent[click]:-0} + 1))
}

drag() {
  local w x y i moves=$((2 + RANDOM % 5)) path=()
  for ((i = 0; i <= moves; i++)); do path+=("$((RANDOM % width)) $((RANDOM % height))"); done
  for w in "${windows[@]}"; do
    read -r x y <<<"${path[0]}"
    cmd+=(mousemove --window "$w" "$x" "$y" mousedown 1)
    for ((i = 1; i <= moves; i++)); do
      read -r x y <<<"${path[i]}"
      cmd+=(mousemove --window "$w" "$x" "$y")
    done
    cmd+=(mouseup 1)
  done
  sent[drag]=$((${sent[drag]:-0} + 1))
}

resize() {
  case $((RANDOM % 10)) in
    0) add_resize 1 1 ;;
    1) add_resize 1600 1200 ;;
    2) add_resize $((1 + RANDOM % 1600)) 1 ;;
    *) add_resize $((1 + RANDOM % 1600)) $((1 + RANDOM % 1200)) ;;
  esac
}

random_burst() {
  local n=$((15 + RANDOM % 46)) i r
  for ((i = 0; i < n; i++)); do
    r=$((RANDOM % 100))
    if ((r < 35)); then command_key
    elif ((r < 50)); then other_key
    elif ((r < 62)); then click
    elif ((r < 70)); then drag
    elif ((r < 85)); then resize
    else add_sleep "0.$((RANDOM % 3))$((RANDOM % 10))"
    fi
    ((RANDOM % 3 == 0)) && add_sleep "0.0$((RANDOM % 4))"
  done
}

run_cmd() {
  [ ${#cmd[@]} -gt 0 ] && xdo "${cmd[@]}"
  cmd=()
}

# Paused for 2 to 6 seconds (a few single frames on the way), then running again.
long_pause() {
  ((paused)) || { add_key a "key a"; paused=1; }
  run_cmd
  sleep "$((2 + RANDOM % 5))"
  local i
  for ((i = RANDOM % 4; i > 0; i--)); do add_key space "key space"; done
  add_key a "key a"
  paused=0
  run_cmd
  sent[long pause]=$((${sent[long pause]:-0} + 1))
}

restore_defaults() {
  ((paused)) && { add_key a "restore"; paused=0; }
  while ((zoom_steps > 0)); do add_key Z "restore"; zoom_steps=$((zoom_steps - 1)); done
  while ((zoom_steps < 0)); do add_key z "restore"; zoom_steps=$((zoom_steps + 1)); done
  add_key 3 "restore"
  add_resize 640 480 "restore"
  run_cmd
}

# Alive, the box in its default place, and still animating.
# The keys of the restore are with the program once xdotool has returned; two changes
# of its picture since then (expect_moving) show frames drawn after it read them, which
# also shows that it still animates.
check_responsive() {
  local burst=$1 score=0
  proc_alive program || fail "the program died in burst $burst"
  proc_alive twin || fail "the twin died in burst $burst"
  expect_moving "after burst $burst the picture no longer changes"
  for _ in 1 2 3 4 5; do
    grab "${windows[0]}" "$work/a.png"
    box_score "$work/a.png"
    [ "$score" -ge "$min_box_score" ] && break
    sleep 0.4
  done
  if [ "$score" -lt "$min_box_score" ]; then
    cp "$work/a.png" "$PWD/soak-failed-burst-$burst.png" 2>/dev/null
    fail "after burst $burst the box is not where the default view puts it (score $score)"
  fi
}

# The first burst reaches both size extremes, so the largest buffers the program and
# the driver ever need are allocated within the warm-up minute.
add_resize 1600 1200
add_sleep 1
add_resize 1 1
add_sleep 0.5
bursts=0
while [ "$(elapsed)" -lt $((seconds - 8)) ]; do
  bursts=$((bursts + 1))
  random_burst
  run_cmd
  ((RANDOM % 6 == 0)) && [ "$(elapsed)" -lt $((seconds - 16)) ] && long_pause
  restore_defaults
  check_responsive "$bursts"
  echo "$(elapsed) $(rss_kib "$pid")" >>"$work/checkpoints"
done

# One command per window: the release of 'q' can meet a window that is already gone,
# and xdotool gives up on the rest of its command line at that error. Its status is
# not judged for the same reason; the programs' status 255 shows that 'q' arrived.
xdotool key --window "${windows[0]}" q 2>/dev/null
xdotool key --window "${windows[1]}" q 2>/dev/null
program_status=$(proc_wait program 60)
twin_status=$(proc_wait twin 60)
kill "$sampler" 2>/dev/null
sampler=""
cp "$work/rss" "$rss_log" 2>/dev/null
[ "$program_status" = 255 ] || { cat "$(proc_err program)" >&2; fail "'q' ended the program with status $program_status, not 255"; }
[ "$twin_status" = 255 ] || { cat "$(proc_err twin)" >&2; fail "'q' ended the twin with status $twin_status, not 255"; }
bodies=$(grep '^bodies created' "$(proc_out twin)") || fail "the twin printed no count"
expect_body_count "$bodies"

total=0
for kind in "${!sent[@]}"; do total=$((total + sent[$kind])); done
{
  echo "soak: $(elapsed) s, seed $seed, $bursts bursts, $total events to each window"
  for kind in "${!sent[@]}"; do printf '  %-12s %6d\n' "$kind" "${sent[$kind]}"; done | sort
  echo "twin: $bodies"
  awk 'NF < 5 { next }
       { if ($2 > peak) { peak = $2; at = $1; parts = sprintf("%.1f/%.1f/%.1f", $3 / 1024, $4 / 1024, $5 / 1024) }
         last = sprintf("%.1f MiB (%.1f/%.1f/%.1f)", $2 / 1024, $3 / 1024, $4 / 1024, $5 / 1024) }
       !(int($1 / 10) in seen) { seen[int($1 / 10)]; curve = curve sprintf(" %ds:%.1f", $1, $2 / 1024) }
       END { printf "rss MiB every 10 s:%s\n", curve
             printf "rss peak %.1f MiB at %d s (%s), last sample %s; parts are anonymous/file/shared MiB\n",
               peak / 1024, at, parts, last }' "$work/rss"
} | tee "$report"

# Memory at the checkpoints (all at 640x480 with the defaults restored): the median of
# the last third of the run may exceed that of the second half of the first minute by
# no more than the tolerance. Medians, because the resident size swings with what the
# allocator keeps of the large buffers freed by the last resizes; a leak moves all of
# it. Under AddressSanitizer its quarantine may hold up to its size more or less.
if [ "$seconds" -ge $((warmup + 60)) ]; then
  growth_ok=1
  awk -v warmup="$warmup" -v slack=$(((8 + quarantine_mib) * 1024)) '
    function median(list, n,   i, j, t) {
      for (i = 2; i <= n; i++) for (j = i; j > 1 && list[j - 1] > list[j]; j--) {
        t = list[j]; list[j] = list[j - 1]; list[j - 1] = t }
      return n % 2 ? list[(n + 1) / 2] : (list[n / 2] + list[n / 2 + 1]) / 2
    }
    { t[NR] = $1; rss[NR] = $2 }
    END {
      for (i = 1; i <= NR; i++) {
        if (t[i] > warmup - 30 && t[i] <= warmup) early[++ne] = rss[i]
        if (t[i] >= t[NR] * 2 / 3) late[++nl] = rss[i]
      }
      if (ne == 0 || nl == 0) { print "rss at checkpoints: too few to compare"; exit 1 }
      a = median(early, ne); b = median(late, nl); tolerance = slack + a * 0.05
      printf "rss at checkpoints: median %.1f MiB in the second half of the first minute, %.1f MiB in the last third (tolerance %.1f MiB)\n",
        a / 1024, b / 1024, tolerance / 1024
      exit !(b <= a + tolerance)
    }' "$work/checkpoints" >"$work/growth" || growth_ok=0
  tee -a "$report" <"$work/growth"
  [ "$growth_ok" = 1 ] || fail "resident memory kept growing after the first minute"
  echo "soak: passed"
else
  echo "soak: passed, without the memory check: it needs a run of at least $((warmup + 60)) s (KELVANE_SOAK_SECONDS)" |
    tee -a "$report"
fi
