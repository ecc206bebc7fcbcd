#!/usr/bin/env bash
# Fails when an include points up a layer. Layers, lowest first:
#   platform -> base -> display -> scan/* | proc/* -> host
# inside scan/: hardware -> lockin -> engine -> procedures -> lifecycle -> interface
# inside proc/: imaging, levelling -> spectra -> display -> interface
# One library never includes the other's code. The public headers in
# include/vorlan/ may be included from anywhere.
set -euo pipefail
cd "$(dirname "$0")/.."

git ls-files '*.cpp' '*.h' | grep -E '^(platform|base|display|scan|proc|host)/' |
  xargs awk '
    function rank(p) {
      if (p ~ /^platform\//) return 0
      if (p ~ /^base\//) return 1
      if (p ~ /^display\//) return 2
      if (p ~ /^(scan\/hardware|proc\/imaging|proc\/levelling)\//) return 3
      if (p ~ /^(scan\/lockin|proc\/spectra)\//) return 4
      if (p ~ /^(scan\/engine|proc\/display)\//) return 5
      if (p ~ /^(scan\/procedures|proc\/interface)\//) return 6
      if (p ~ /^scan\/lifecycle\//) return 7
      if (p ~ /^scan\/interface\//) return 8
      if (p ~ /^host\//) return 9
      return -1
    }
    function library(p) { return p ~ /^(scan|proc)\// ? substr(p, 1, 4) : "" }
    /^[ \t]*#[ \t]*include[ \t]*"/ {
      inc = $0
      sub(/^[^"]*"/, "", inc)
      sub(/".*$/, "", inc)
      to = rank(inc); from = rank(FILENAME)
      if (to < 0 || from < 0) next
      lf = library(FILENAME); li = library(inc)
      if (lf != "" && li != "" && lf != li) {
        print FILENAME " includes " inc ": one library never includes the other'"'"'s code"; bad = 1
      } else if (to > from) {
        print FILENAME " includes " inc ", a layer above it"; bad = 1
      }
    }
    END { exit bad }'
