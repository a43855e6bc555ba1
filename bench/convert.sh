#!/bin/sh
# The converter end to end: ewpconv -t text, html, markdown and json over a
# 256 MiB prose document, beside iconv -f CP437 -t UTF-8 over a plain text of
# the same number of bytes, and text over a tables document of that size, in
# the same run; then the ratios the converter is held to (text and html
# speed over iconv's, markdown's and the tables document's time over that of
# text on prose) and the converter's peak memory at 1 MiB. Times are the best
# of the rounds (CONVERT_ROUNDS, default 5; each round runs every case once,
# in turn), wall clock in nanoseconds from date, output to /dev/null; memory
# is the peak resident set (/usr/bin/time -v).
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

# run_once KEY COMMAND...: one timed run; keeps the best wall seconds and the
# largest peak RSS in KiB for KEY.
run_once() {
  key=$1
  shift
  # /usr/bin/time gives the wall clock in hundredths, too coarse for the
  # 1 MiB runs: date's nanoseconds around it count its own start as well,
  # which is the same for every run.
  start=$(date +%s%N)
  /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt" || {
    echo "convert.sh: $key failed:" >&2
    cat "$work/err.txt" >&2
    exit 1
  }
  end=$(date +%s%N)
  wall=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')
  peak=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
  best=$(cat "$work/$key.best" 2>/dev/null || true)
  rss=$(cat "$work/$key.rss" 2>/dev/null || echo 0)
  awk -v a="$wall" -v b="$best" 'BEGIN { print (b == "" || a < b) ? a : b }' >"$work/$key.best"
  awk -v a="$peak" -v b="$rss" 'BEGIN { print (a > b) ? a : b }' >"$work/$key.rss"
}

# report KEY LABEL BYTES: the line of KEY's best run.
report() {
  awk -v l="$2" -v n="$3" -v s="$(cat "$work/$1.best")" -v r="$(cat "$work/$1.rss")" 'BEGIN {
    printf "%-34s %12d %9.3f %9.1f %10d\n", l, n, s, (s > 0 ? n / s / 1048576 : 0), r }'
}

size() { wc -c <"$1" | tr -d ' '; }

large=$(size "$work/large.ewp")
small=$(size "$work/small.ewp")
text=$(size "$work/large.txt")
tables=$(size "$work/tables.ewp")

# Every run of a round follows the one before, and the rounds follow each
# other, so that a stretch of the machine running slower (a virtual machine's
# neighbours, say) falls on all the cases alike rather than on one of them.
rounds=${CONVERT_ROUNDS:-5}
round=0
while [ "$round" -lt "$rounds" ]; do
  run_once text "$ewpconv" -t text "$work/large.ewp"
  run_once html "$ewpconv" -t html "$work/large.ewp"
  run_once markdown "$ewpconv" -t markdown "$work/large.ewp"
  run_once json "$ewpconv" -t json "$work/large.ewp"
  run_once tables "$ewpconv" -t text "$work/tables.ewp"
  run_once iconv iconv -f CP437 -t UTF-8 "$work/large.txt"
  run_once small-text "$ewpconv" -t text "$work/small.ewp"
  run_once small-html "$ewpconv" -t html "$work/small.ewp"
  round=$((round + 1))
done

echo "Converter beside iconv (best of $rounds rounds, wall clock; peak RSS in KiB)"
printf "%-34s %12s %9s %9s %10s\n" "run" "bytes" "seconds" "MiB/s" "peak RSS"
report text "ewpconv -t text, $mib MiB" "$large"
report html "ewpconv -t html, $mib MiB" "$large"
report markdown "ewpconv -t markdown, $mib MiB" "$large"
report json "ewpconv -t json, $mib MiB" "$large"
report tables "ewpconv -t text, tables $mib MiB" "$tables"
report iconv "iconv CP437, $mib MiB" "$text"
report small-text "ewpconv -t text, 1 MiB" "$small"
report small-html "ewpconv -t html, 1 MiB" "$small"
text_seconds=$(cat "$work/text.best")
html_seconds=$(cat "$work/html.best")
markdown_seconds=$(cat "$work/markdown.best")
json_seconds=$(cat "$work/json.best")
tables_seconds=$(cat "$work/tables.best")
iconv_seconds=$(cat "$work/iconv.best")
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
