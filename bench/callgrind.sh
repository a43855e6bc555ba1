#!/bin/sh
# Instructions per document byte, counted by callgrind: repeatable where the
# timings of a shared machine are not. One decode pass and one pass of each
# floor loop (in its library, in the executable) over a fixed document of
# each kind (4 MiB unless told otherwise), then 100
# returns to each of three places in a 256 MiB document. Only the passes
# and the returns are counted, not the composing around them. With them,
# the branches that callgrind's simple predictor model gets wrong, per KiB:
# not what a real processor mispredicts, but where the decoder's branches
# depend on the text.
#
#   bench/callgrind.sh [BUILD_DIR] [MIB]
#
# BUILD_DIR holds a build of the bench preset (default: build/bench).
set -eu

build=${1:-build/bench}
mib=${2:-4}
plain=$build/bench/ewpbench_plain
if [ ! -x "$plain" ]; then
  echo "callgrind.sh: $plain not found; build the bench preset first" >&2
  exit 1
fi
command -v valgrind >/dev/null || {
  echo "callgrind.sh: valgrind not found; run scripts/install-deps" >&2
  exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

valgrind --tool=callgrind --instr-atstart=no --dump-instr=no --branch-sim=yes \
  --callgrind-out-file="$work/cg.out" \
  "$plain" --callgrind --sizes="$mib" --seek >"$work/run.txt" 2>"$work/valgrind.txt" || {
  cat "$work/valgrind.txt" >&2
  exit 1
}

# Each dump names what it counted ("desc: Trigger: Client Request: decode
# prose") and gives the totals of its events ("summary: Ir Bc Bcm Bi Bim").
for f in "$work"/cg.out.*; do
  awk '/^desc: Trigger: Client Request:/ { sub(/.*Client Request: /, ""); what = $0 }
       /^summary:/ { print what "\t" $2 "\t" $4 + $6 }' "$f"
done >"$work/counts.txt"

awk -F'\t' -v mib="$mib" '
  FNR == NR { count[$1] = $2; missed[$1] = $3; next }
  $1 == "document" { bytes[$2] = $3; order[++n] = $2 }
  $1 == "returns" { returns[$2] = $3; places[++m] = $2 }
  END {
    printf "Instructions per document byte (callgrind, %s MiB documents)\n", mib
    printf "%-14s %12s %10s %10s %10s %12s %16s %15s\n", "kind", "bytes", "decode", "floor",
      "floor-exe", "floor/decode", "decode miss/KiB", "floor miss/KiB"
    for (i = 1; i <= n; i++) {
      k = order[i]; d = count["decode " k] / bytes[k]; f = count["floor " k] / bytes[k]
      e = count["floor-exe " k] / bytes[k]
      printf "%-14s %12d %10.2f %10.2f %10.2f %12.3f %16.1f %15.1f\n", k, bytes[k], d, f, e, f / d,
        missed["decode " k] * 1024 / bytes[k], missed["floor " k] * 1024 / bytes[k]
    }
    if (m > 0) {
      printf "\nInstructions per return to a place in a 256 MiB prose document\n"
      printf "%-8s %12s\n", "place", "instr/return"
      for (i = 1; i <= m; i++) {
        p = places[i]
        printf "%-8s %12.0f\n", p, count["seek " p] / returns[p]
      }
    }
  }' "$work/counts.txt" FS=' ' "$work/run.txt"
