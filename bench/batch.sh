#!/bin/sh
# The converter over a folder tree of many small documents: ewpconv -r with
# -j 1, 2, 4, 8 (its default on eight cores or more) and every core, beside one ewpconv process per file started by
# xargs -P with the same parallelism, in the same run. Times are the best of
# three runs, wall clock; every run writes its outputs afresh.
#
#   bench/batch.sh [BUILD_DIR] [FILES]
#
# BUILD_DIR holds a build with the tools (default: build/bench); FILES is
# the number of documents (default 10000), copies of the examples in
# folders of 100.
set -eu

build=${1:-build/bench}
files=${2:-10000}
ewpconv=$build/tools/ewpconv
examples=$(cd "$(dirname "$0")/../examples" && pwd)
if [ ! -x "$ewpconv" ]; then
  echo "batch.sh: $ewpconv not found; build the bench preset first" >&2
  exit 1
fi
cores=$(nproc)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The tree: FILES documents, the examples in turn, 100 to a folder.
set -- "$examples"/letter.ewp "$examples"/pricelist.ewp "$examples"/report.ewp
i=0
while [ "$i" -lt "$files" ]; do
  dir=$work/tree/$((i / 100))
  [ -d "$dir" ] || mkdir -p "$dir"
  n=$((i % 3 + 1))
  eval "src=\${$n}"
  cp "$src" "$dir/doc$i.ewp"
  i=$((i + 1))
done
bytes=$(du -sb "$work/tree" | cut -f1)
find "$work/tree" -name '*.ewp' -print0 | sort -z >"$work/list"

now() { date +%s.%N; }
# best LABEL COMMAND...: the best of three runs, after clearing the outputs.
best() {
  label=$1
  shift
  top=""
  for run in 1 2 3; do
    rm -rf "$work/out"
    find "$work/tree" -name '*.txt' -delete
    start=$(now)
    "$@" >/dev/null 2>&1 || { echo "batch.sh: $label failed" >&2; exit 1; }
    end=$(now)
    t=$(echo "$start $end" | awk '{ printf "%.3f", $2 - $1 }')
    if [ -z "$top" ] || awk "BEGIN { exit !($t < $top) }"; then top=$t; fi
  done
  echo "$top" | awk -v l="$label" -v f="$files" '{ printf "%-34s %8.3f s %9.0f files/s\n", l, $1, f / $1 }'
}

echo "$files documents, $bytes bytes in folders of 100; $cores cores"
for jobs in $(printf '%s\n' 1 2 4 8 "$cores" | awk -v c="$cores" '$1 <= c' | sort -nu); do
  best "ewpconv -r -j $jobs" "$ewpconv" -r "$work/tree" -o "$work/out" -j "$jobs"
  best "xargs -P $jobs ewpconv (one per file)" \
    xargs -0 -a "$work/list" -P "$jobs" -I{} "$ewpconv" -o {}.txt {}
done
