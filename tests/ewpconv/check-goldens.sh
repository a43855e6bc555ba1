#!/bin/sh
# Converts every example in every format with the built ewpconv and compares
# the results byte for byte with the golden files.
#
#   check-goldens.sh EXAMPLES GOLDEN WORK -- COMMAND...
#
# COMMAND runs ewpconv (with its emulator for the Windows build). Outputs go
# to WORK. Every EXAMPLES/*.ewp must have a golden file for every format,
# named as ewpconv -o DIR names its outputs. With EWP_UPDATE_GOLDEN=1 the
# outputs are copied over the golden files instead (review them before
# committing).
set -u
examples=$1
golden=$2
work=$3
shift 3
[ "${1:-}" = -- ] && shift

formats="text:txt html:html markdown:md json:json raw:trace"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Only the damaged example may say anything on standard error: that it
# breaks off. It is converted all the same, with exit status 3.
check_stderr() { # file what
  if grep -v 'damaged.ewp: warning: the document breaks off' "$1" | grep -q .; then
    fail "$2 wrote to standard error:"
    cat "$1"
  fi
}

# The status a conversion of one example ends with.
wanted_status() { # name
  if [ "$1" = damaged ]; then echo 3; else echo 0; fi
}

compare() { # golden output what
  if [ "${EWP_UPDATE_GOLDEN:-}" = 1 ]; then
    cp "$2" "$1"
  elif [ ! -f "$1" ]; then
    fail "$3: no golden file $1"
  elif ! cmp -s "$1" "$2"; then
    fail "$3 differs from $1"
    diff -u "$1" "$2" | head -40
  fi
}

rm -rf "$work"
mkdir -p "$work"
count=0
for pair in $formats; do
  format=${pair%%:*}
  ext=${pair##*:}
  out=$work/$format
  mkdir -p "$out"
  # All examples in one call: one output per input in the directory.
  "$@" -t "$format" -o "$out" "$examples"/*.ewp 2>"$work/$format.err"
  status=$?
  [ "$status" -eq 3 ] || fail "-t $format -o DIR: exit status $status, wanted 3 (damaged.ewp)"
  check_stderr "$work/$format.err" "-t $format"
  for doc in "$examples"/*.ewp; do
    name=$(basename "$doc" .ewp)
    compare "$golden/$name.$ext" "$out/$name.$ext" "$name in $format"
    count=$((count + 1))
  done
done

# Text at other widths: narrow, and unwrapped.
for width in 40 0; do
  for doc in "$examples"/*.ewp; do
    name=$(basename "$doc" .ewp)
    "$@" -w "$width" -o "$work/$name.w$width.txt" "$doc" 2>"$work/$name.w$width.err"
    status=$?
    want=$(wanted_status "$name")
    [ "$status" -eq "$want" ] || fail "$name at width $width: exit status $status, wanted $want"
    check_stderr "$work/$name.w$width.err" "$name at width $width"
    compare "$golden/$name.w$width.txt" "$work/$name.w$width.txt" "$name at width $width"
    count=$((count + 1))
  done
done

# Standard output, the default format, and standard input.
for doc in "$examples"/*.ewp; do
  name=$(basename "$doc" .ewp)
  "$@" "$doc" >"$work/$name.stdout" 2>"$work/$name.stdout.err"
  status=$?
  want=$(wanted_status "$name")
  [ "$status" -eq "$want" ] || fail "$name to standard output: exit status $status, wanted $want"
  check_stderr "$work/$name.stdout.err" "$name to standard output"
  compare "$golden/$name.txt" "$work/$name.stdout" "$name on standard output"
done
"$@" -t html - <"$examples/letter.ewp" >"$work/stdin.html" 2>"$work/stdin.err"
status=$?
[ "$status" -eq 0 ] || fail "standard input: exit status $status"
# The page is titled after its input, here "stdin".
sed 's|<title>letter.ewp</title>|<title>stdin</title>|' "$golden/letter.html" >"$work/stdin.golden"
[ "${EWP_UPDATE_GOLDEN:-}" = 1 ] || compare "$work/stdin.golden" "$work/stdin.html" "letter from standard input"

if [ "$count" -eq 0 ]; then
  fail "no examples in $examples"
fi
if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "ok: $count golden outputs, standard output and standard input"
