#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# ./run builds every program README and the guides under docs/ tell the user
# to run: each build/ path they name that is a program, and each program a
# command line in them starts with, is one of the files ./run's build makes.
#   runprograms.sh TOP BUILD FILE...   (FILE: the programs ./run builds)
set -euo pipefail
top=$1 build=$2
shift 2
built=("$@")

# build/ paths anywhere, and the first word of each line of a code block.
named=$({
  grep -ho 'build/[A-Za-z0-9_./-]*[A-Za-z0-9_-]' "$top/README.md" "$top"/docs/*.md || true
  awk 'FNR == 1 { code = 0 } /^```/ { code = !code; next } code { sub(/^\$ /, ""); print $1 }' "$top/README.md" "$top"/docs/*.md
} | sort -u)

programs=0 failed=0
while IFS= read -r word; do
  [ -n "$word" ] || continue
  if [[ $word == build/* ]]; then
    path=$build/${word#build/}
  else
    # A bare command: the program of that name in the build tree, if any.
    path=$(find "$build/pc" "$build/sim" "$build/cli" -maxdepth 1 -type f -name "$word" 2>/dev/null | head -1)
  fi
  [ -n "$path" ] && [ -f "$path" ] && [ -x "$path" ] || continue
  programs=$((programs + 1))
  found=no
  for f in "${built[@]}"; do
    [ "$f" -ef "$path" ] && found=yes
  done
  if [ "$found" = no ]; then
    echo "README runs $word, which ./run does not build"
    failed=1
  fi
done <<< "$named"

if [ "$programs" -eq 0 ]; then
  echo "README names no program of the build tree; the search for them is broken"
  exit 1
fi
[ "$failed" -eq 0 ] && echo "./run builds the $programs programs README runs"
exit "$failed"
