#!/bin/sh
# Every committed example document is what the composer writes from the
# description beside it.
#
#   check-examples.sh EXAMPLES WORK EWPCOMPOSE
set -u
examples=$1
work=$2
compose=$3
rm -rf "$work"
mkdir -p "$work"
failures=0
count=0
for description in "$examples"/*.txt; do
  name=$(basename "$description" .txt)
  if ! "$compose" "$description" -o "$work/$name.ewp"; then
    echo "FAIL: $description does not compose"
    failures=$((failures + 1))
  elif ! cmp -s "$work/$name.ewp" "$examples/$name.ewp"; then
    echo "FAIL: $examples/$name.ewp is not what $name.txt composes to (run: ewpcompose $description -o $examples/$name.ewp)"
    failures=$((failures + 1))
  fi
  count=$((count + 1))
done
for doc in "$examples"/*.ewp; do
  [ -f "${doc%.ewp}.txt" ] || {
    echo "FAIL: $doc has no description"
    failures=$((failures + 1))
  }
done
[ "$count" -gt 0 ] || { echo "FAIL: no descriptions in $examples"; exit 1; }
[ "$failures" -eq 0 ] || exit 1
echo "ok: $count examples match their descriptions"
