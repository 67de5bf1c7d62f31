#!/usr/bin/env bash
# The repository's shell scripts, as the harness checks them: the files ending in .sh and
# those whose first line names a shell, tracked or new, without what .gitignore leaves out
# (the build trees). Sourced; fills the array `scripts`, with paths relative to REPO.
# Usage: repo_shell_scripts REPO
repo_shell_scripts() {
  local repo=$1 file files=()
  if git -C "$repo" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git -C "$repo" ls-files --cached --others --exclude-standard)
  else
    mapfile -t files < <(cd "$repo" && find . -path ./.git -prune -o -path './build*' -prune -o -type f -print | sed 's|^\./||')
  fi
  scripts=()
  for file in "${files[@]}"; do
    [ -f "$repo/$file" ] || continue
    if [[ $file == *.sh ]] || head -n 1 "$repo/$file" 2>/dev/null | grep -qE '^#!.*\b(ba|da)?sh\b'; then
      scripts+=("$file")
    fi
  done
}
