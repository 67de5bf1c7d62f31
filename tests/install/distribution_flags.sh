#!/usr/bin/env bash
# A distribution's build goes through: with the flags dpkg-buildflags gives, raised to
# -Wp,-D_FORTIFY_SOURCE=3 as newer distributions set it, the program builds with no
# warning, and the project adds its own fortify level only where the builder's flags
# set none (-D or -U, spaced or not, at any level, also through -Wp,). -Werror is on by
# default and off with -DKELVANE_WERROR=OFF, which lets a warning through.
# Usage: distribution_flags.sh
source "$(dirname "$0")/lib.sh"
command -v dpkg-buildflags >/dev/null || fail "dpkg-buildflags is not installed (dpkg-dev, tools/deps.sh test)"

# The configurations run side by side (in_background and collect, lib.sh).
said() { tr -s ' \n' ' ' <"$scratch/$1.log"; }
# What the project puts on our compile lines, beside the builder's flags.
defines() { sed -n 's/^CXX_DEFINES = //p' "$scratch/$1/CMakeFiles/kelvane_core.dir/flags.make"; }
options() { sed -n 's/^CXX_FLAGS = //p' "$scratch/$1/CMakeFiles/kelvane_core.dir/flags.make"; }
# -Werror alone, not the -Werror=format-security of the hardening and of the distribution.
all_errors() { options "$1" | grep -qE '(^| )-Werror( |$)'; }

configure() { # name cmake-options...
  local name=$1
  shift
  cmake -S "$REPO" -B "$scratch/$name" "$@"
}

# A distribution's build as dpkg-buildflags sets the environment (CMake itself reads
# CXXFLAGS and LDFLAGS; CPPFLAGS reaches the compiler only where the packaging folds it
# in, as the next case does), its fortify level raised to 3 the way newer distributions
# raise it. The program target alone, with the default -Werror.
distribution_build() {
  eval "$(dpkg-buildflags --export=sh)"
  export CXXFLAGS="$CXXFLAGS -Wp,-D_FORTIFY_SOURCE=3"
  configure distribution -DCMAKE_BUILD_TYPE=Release &&
    cmake --build "$scratch/distribution" -j 2 --target kelvane
}
in_background distribution distribution_build

# name | CXXFLAGS | other cmake options | our level added (yes/no)
cases=(
  "plain||-DCMAKE_BUILD_TYPE=Release|yes"
  "-D level 3|-O2 -D_FORTIFY_SOURCE=3|-DCMAKE_BUILD_TYPE=Release|no"
  "-D with a space, level 1|-O2 -D _FORTIFY_SOURCE=1|-DCMAKE_BUILD_TYPE=Release|no"
  "-U|-O2 -U_FORTIFY_SOURCE|-DCMAKE_BUILD_TYPE=Release|no"
  "-Wp, among others|-O2 -Wp,-D_GLIBCXX_ASSERTIONS,-D_FORTIFY_SOURCE=3|-DCMAKE_BUILD_TYPE=Release|no"
  "-Wp,-U in the configuration's flags||-DCMAKE_BUILD_TYPE=Release;-DCMAKE_CXX_FLAGS_RELEASE=-O3 -Wp,-U_FORTIFY_SOURCE|no"
  "-D in another configuration's flags||-DCMAKE_BUILD_TYPE=Release;-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -D_FORTIFY_SOURCE=3|yes"
  "a macro that only starts alike|-O2 -D_FORTIFY_SOURCE_EXTRA=1|-DCMAKE_BUILD_TYPE=Release|yes"
  "debug|-O0|-DCMAKE_BUILD_TYPE=Debug|no"
)
for i in "${!cases[@]}"; do
  IFS='|' read -r _ flags cmake_options _ <<<"${cases[i]}"
  IFS=';' read -ra cmake_options <<<"$cmake_options"
  in_background "case-$i" env CXXFLAGS="$flags" cmake -S "$REPO" -B "$scratch/case-$i" "${cmake_options[@]}"
done

# The builder's own flags define the level twice, which GCC warns about: with
# -DKELVANE_WERROR=OFF that warning is let through, by default it stops the compile.
folded="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS) -Wp,-D_FORTIFY_SOURCE=3"
for werror in default OFF; do
  werror_option=()
  [ "$werror" = default ] || werror_option=("-DKELVANE_WERROR=$werror")
  in_background "werror-$werror" env CXXFLAGS="$folded" cmake -S "$REPO" -B "$scratch/werror-$werror" \
    -DCMAKE_BUILD_TYPE=Release "${werror_option[@]}"
done
wait

for i in "${!cases[@]}"; do
  IFS='|' read -r name flags _ ours <<<"${cases[i]}"
  collect "case-$i"
  [ "$status" -eq 0 ] || fail "$name: configuring failed: $(said "case-$i")"
  got=$(defines "case-$i")
  if [ "$ours" = yes ]; then
    [ "$got" = "-D_FORTIFY_SOURCE=2" ] || fail "$name (CXXFLAGS '$flags'): our level is not added: defines '$got'"
  else
    [ -z "$got" ] || fail "$name (CXXFLAGS '$flags'): our level is added beside the builder's: defines '$got'"
  fi
  all_errors "case-$i" || fail "$name: -Werror is not on by default"
done

collect distribution
[ "$status" -eq 0 ] ||
  fail "the build with dpkg-buildflags' flags and -Wp,-D_FORTIFY_SOURCE=3 failed: $(said distribution)"
[ -x "$scratch/distribution/kelvane" ] || fail "the build with dpkg-buildflags' flags made no program"
! grep -q 'warning:' "$scratch/distribution.log" ||
  fail "the build with dpkg-buildflags' flags warns: $(grep 'warning:' "$scratch/distribution.log" | head -n 3)"
[ -z "$(defines distribution)" ] || fail "the build with dpkg-buildflags' flags got our level too: $(defines distribution)"

for werror in default OFF; do
  collect "werror-$werror"
  [ "$status" -eq 0 ] || fail "KELVANE_WERROR $werror: configuring failed: $(said "werror-$werror")"
  object=$scratch/werror-$werror/CMakeFiles/kelvane_core.dir/src/app/settings.cpp.o
  cmake --build "$scratch/werror-$werror" --target src/app/settings.cpp.o >"$scratch/compile-$werror.log" 2>&1
  status=$?
  grep -q '"_FORTIFY_SOURCE" redefined' "$scratch/compile-$werror.log" ||
    fail "KELVANE_WERROR $werror: the builder's two levels gave no warning to judge by: $(said "compile-$werror")"
  if [ "$werror" = OFF ]; then
    { [ "$status" -eq 0 ] && [ -f "$object" ]; } || fail "-DKELVANE_WERROR=OFF: a warning stopped the compile: $(said "compile-$werror")"
    ! all_errors "werror-$werror" || fail "-DKELVANE_WERROR=OFF still compiles with -Werror"
  else
    [ "$status" -ne 0 ] || fail "by default a warning in our code does not stop the compile"
  fi
done
echo "distribution flags: dpkg-buildflags with -Wp,-D_FORTIFY_SOURCE=3 builds without a warning;" \
  "our level only where the builder set none (${#cases[@]} cases); KELVANE_WERROR=OFF lets a warning through"
