#!/bin/sh
# The converter end to end: ewpconv -t text, html, markdown and json over a
# 256 MiB prose document, beside iconv -f CP437 -t UTF-8 over a plain text of
# the same number of bytes, and text over a tables document of that size, in
# the same run; then the ratios the converter is held to (text and html
# speed over iconv's, markdown's and the tables document's time over that of
# text on prose) and the converter's peak memory at 1 MiB. Times are the best
# of three runs, wall clock in nanoseconds from date, output to /dev/null;
# memory is the peak resident set (/usr/bin/time -v).
#
#   bench/convert.sh [BUILD_DIR] [MIB]
#
# BUILD_DIR holds a build of the bench preset with the tools (default:
# build/bench); MIB is the size of the large document (default 256).
set -eu

build=${1:-build/bench}
mib=${2:-256}
compose=$build/bench/ewpbench_compose
ewpconv=$build/tools/ewpconv
for tool in "$compose" "$ewpconv"; do
  if [ ! -x "$tool" ]; then
    echo "convert.sh: $tool not found; build the bench preset first" >&2
    exit 1
  fi
done
if [ ! -x /usr/bin/time ] || ! command -v iconv >/dev/null; then
  echo "convert.sh: needs /usr/bin/time and iconv; run scripts/install-deps" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$compose" prose "$mib" "$work/large.ewp"
"$compose" prose 1 "$work/small.ewp"
"$compose" text "$mib" "$work/large.txt"
"$compose" tables "$mib" "$work/tables.ewp"

# measure LABEL BYTES COMMAND...: three runs; prints label, bytes, best wall
# seconds, MiB/s and the largest peak RSS in KiB.
measure() {
  label=$1
  bytes=$2
  shift 2
  best=
  rss=0
  for run in 1 2 3; do
    # /usr/bin/time gives the wall clock in hundredths, too coarse for the
    # 1 MiB runs: date's nanoseconds around it count its own start as well,
    # which is the same for every run.
    start=$(date +%s%N)
    /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt" || {
      echo "convert.sh: $label failed:" >&2
      cat "$work/err.txt" >&2
      exit 1
    }
    end=$(date +%s%N)
    wall=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')
    peak=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
    best=$(awk -v a="$wall" -v b="$best" 'BEGIN { print (b == "" || a < b) ? a : b }')
    rss=$(awk -v a="$peak" -v b="$rss" 'BEGIN { print (a > b) ? a : b }')
  done
  last=$best
  awk -v l="$label" -v n="$bytes" -v s="$best" -v r="$rss" 'BEGIN {
    printf "%-34s %12d %9.3f %9.1f %10d\n", l, n, s, (s > 0 ? n / s / 1048576 : 0), r }'
}

size() { wc -c <"$1" | tr -d ' '; }

large=$(size "$work/large.ewp")
small=$(size "$work/small.ewp")
text=$(size "$work/large.txt")
tables=$(size "$work/tables.ewp")

echo "Converter beside iconv (best of 3, wall clock; peak RSS in KiB)"
printf "%-34s %12s %9s %9s %10s\n" "run" "bytes" "seconds" "MiB/s" "peak RSS"
measure "ewpconv -t text, $mib MiB" "$large" "$ewpconv" -t text "$work/large.ewp"
text_seconds=$last
measure "ewpconv -t html, $mib MiB" "$large" "$ewpconv" -t html "$work/large.ewp"
html_seconds=$last
measure "ewpconv -t markdown, $mib MiB" "$large" "$ewpconv" -t markdown "$work/large.ewp"
markdown_seconds=$last
measure "ewpconv -t json, $mib MiB" "$large" "$ewpconv" -t json "$work/large.ewp"
json_seconds=$last
measure "ewpconv -t text, tables $mib MiB" "$tables" "$ewpconv" -t text "$work/tables.ewp"
tables_seconds=$last
measure "iconv CP437, $mib MiB" "$text" iconv -f CP437 -t UTF-8 "$work/large.txt"
iconv_seconds=$last
measure "ewpconv -t text, 1 MiB" "$small" "$ewpconv" -t text "$work/small.ewp"
measure "ewpconv -t html, 1 MiB" "$small" "$ewpconv" -t html "$work/small.ewp"
# Speed ratios to iconv are of MiB/s over equal bytes; the others of time.
echo
awk -v t="$text_seconds" -v h="$html_seconds" -v m="$markdown_seconds" -v j="$json_seconds" \
  -v tb="$tables_seconds" -v i="$iconv_seconds" -v nt="$large" -v ntb="$tables" -v ni="$text" 'BEGIN {
  if (t <= 0 || h <= 0 || i <= 0) exit
  printf "%-36s %7s %s\n", "ratio", "value", "goal"
  printf "%-36s %7.2f %s\n", "text speed / iconv speed", (nt / t) / (ni / i), "at least 0.7"
  printf "%-36s %7.2f %s\n", "html speed / iconv speed", (nt / h) / (ni / i), "at least 0.6"
  printf "%-36s %7.2f %s\n", "markdown time / text time", m / t, "at most 1.5"
  printf "%-36s %7.2f %s\n", "json time / text time", j / t, ""
  printf "%-36s %7.2f %s\n", "tables time / prose time, as text", (tb / ntb) / (t / nt), "at most 2 (per byte)"
}'
