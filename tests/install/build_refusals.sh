#!/usr/bin/env bash
# Builds that cannot give the program as it should be stop with one clear message and
# leave nothing to run. Flags that would let the compiler loosen floating-point rounding
# are refused at configure time when CMake is given them, at compile time when one is
# smuggled past it (here through a compiler launcher); a plain optimised build configures
# and compiles. Without the converter that draws the icons, configuring names the
# package to install.
# Usage: build_refusals.sh
source "$(dirname "$0")/lib.sh"
readonly MESSAGE="the program's arithmetic must be rounded exactly as written"
command -v cmake >/dev/null || fail "cmake is not installed"

# Runs a command into $scratch/log and keeps its status and its output as one line.
run_logged() { # command...
  "$@" >"$scratch/log" 2>&1
  status=$?
  said=$(tr -s ' \n' ' ' <"$scratch/log")
}

# The configurations are independent of each other, so they run side by side
# (in_background and collect, lib.sh).

# Fails unless the last command failed with one error, the message naming the flag.
expect_refusal() { # case flag-to-drop
  [ "$status" -ne 0 ] || fail "$1: succeeded"
  grep -qF "$MESSAGE" <<<"$said" || fail "$1: failed without the message: $said"
  grep -qF -- "drop $2" <<<"$said" || grep -qF -- "/ $2" <<<"$said" ||
    fail "$1: the message does not name $2: $said"
  local errors
  errors=$(grep -cE '^CMake Error|error: ' "$scratch/log")
  [ "$errors" -eq 1 ] || fail "$1: $errors errors instead of one: $said"
}

cat >"$scratch/add_options.cmake" <<'EOF'
add_compile_options($ENV{KELVANE_PROJECT_OPTION})
EOF
# where | the flag
configure_cases=(
  "CMAKE_CXX_FLAGS|-ffast-math"
  "CMAKE_CXX_FLAGS|-Ofast"
  "CMAKE_CXX_FLAGS|-ffinite-math-only"
  "CMAKE_CXX_FLAGS|-fassociative-math"
  "CMAKE_CXX_FLAGS|-funsafe-math-optimizations"
  "CMAKE_CXX_FLAGS|-freciprocal-math"
  "CMAKE_CXX_FLAGS_RELEASE|-Ofast"
  "CMAKE_EXE_LINKER_FLAGS|-ffast-math"
  "CXXFLAGS|-ffast-math"
  "add_compile_options|-funsafe-math-optimizations"
)
# The cmake command of a case, into the case's own folder.
configure_case() { # index where flag
  local dir=$scratch/configure-$1 where=$2 flag=$3
  local plain=(-DCMAKE_BUILD_TYPE=Release -DKELVANE_TESTS=OFF -DKELVANE_BENCHMARKS=OFF)
  case $where in
    CXXFLAGS) env CXXFLAGS="-O2 $flag" cmake -S "$REPO" -B "$dir" -DKELVANE_TESTS=OFF -DKELVANE_BENCHMARKS=OFF ;;
    add_compile_options) KELVANE_PROJECT_OPTION=$flag cmake -S "$REPO" -B "$dir" "${plain[@]}" \
      "-DCMAKE_PROJECT_kelvane_INCLUDE=$scratch/add_options.cmake" ;;
    *) cmake -S "$REPO" -B "$dir" "${plain[@]}" "-D$where=-O2 $flag" ;;
  esac
}
for i in "${!configure_cases[@]}"; do
  row=${configure_cases[i]}
  in_background "configure-$i" configure_case "$i" "${row%%|*}" "${row#*|}"
done

# One plain optimised configuration; the launcher adds whatever KELVANE_SMUGGLED holds
# to each compile, which CMake never sees.
cat >"$scratch/smuggle" <<'EOF'
#!/bin/sh
exec "$@" $KELVANE_SMUGGLED
EOF
chmod +x "$scratch/smuggle"
dir="$scratch/build"
in_background plain cmake -S "$REPO" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DKELVANE_TESTS=OFF \
  -DKELVANE_BENCHMARKS=OFF "-DCMAKE_CXX_COMPILER_LAUNCHER=$scratch/smuggle"
# No rsvg-convert: CMake is told to look for programs nowhere but where it has to be
# given the compiler and make.
in_background no-converter cmake -S "$REPO" -B "$scratch/no-converter" -DCMAKE_BUILD_TYPE=Release \
  -DKELVANE_TESTS=OFF -DKELVANE_BENCHMARKS=OFF \
  -DCMAKE_CXX_COMPILER="$(command -v g++)" -DCMAKE_MAKE_PROGRAM="$(command -v make)" \
  "-DCMAKE_IGNORE_PATH=/usr/local/bin;/usr/bin;/bin;/usr/local/sbin;/usr/sbin;/sbin"
wait

for i in "${!configure_cases[@]}"; do
  row=${configure_cases[i]}
  where=${row%%|*} flag=${row#*|}
  collect "configure-$i"
  expect_refusal "configure with $flag in $where" "$flag"
  [ ! -e "$scratch/configure-$i/Makefile" ] || fail "configure with $flag in $where: left a build system behind"
done

collect plain
[ "$status" -eq 0 ] || fail "a plain Release configuration failed: $said"
object="$dir/CMakeFiles/kelvane.dir/src/app/main.cpp.o"
compile() { # smuggled-flags
  rm -f "$object"
  KELVANE_SMUGGLED=$1 run_logged cmake --build "$dir" --target src/app/main.cpp.o
}
compile ""
[ "$status" -eq 0 ] || fail "a plain Release build does not compile: $said"
[ -f "$object" ] || fail "a plain Release build made no object at $object"

# the smuggled flags | the flag the message names (-fassociative-math only takes
# effect with the two flags beside it; alone GCC ignores it with a warning)
build_cases=(
  "-ffast-math|-ffast-math"
  "-Ofast|-Ofast"
  "-ffinite-math-only|-ffinite-math-only"
  "-fassociative-math -fno-signed-zeros -fno-trapping-math|-fassociative-math"
  "-funsafe-math-optimizations|-funsafe-math-optimizations"
  "-freciprocal-math|-freciprocal-math"
)
for row in "${build_cases[@]}"; do
  flags=${row%%|*} flag=${row#*|}
  compile "$flags"
  expect_refusal "compile with $flags" "$flag"
  [ ! -e "$object" ] || fail "compile with $flags: made an object"
done
collect no-converter
[ "$status" -ne 0 ] || fail "configuring without rsvg-convert succeeded"
grep -qF 'rsvg-convert draws the icons and is missing: install the Debian package librsvg2-bin' \
  <<<"$said" || fail "configuring without rsvg-convert does not name librsvg2-bin: $said"
[ ! -e "$scratch/no-converter/Makefile" ] || fail "configuring without rsvg-convert left a build system behind"
echo "build refusals: each inexact flag refused when configuring and when compiling, a plain" \
  "build passes; a missing icon converter is named"
