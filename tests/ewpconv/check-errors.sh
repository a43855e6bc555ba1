#!/bin/sh
# The error paths of the built ewpconv: exit statuses, the messages on
# standard error (which name the file and the reason), and what is left in
# the file system: never a partial or clobbered output file.
#
#   check-errors.sh EXAMPLES WORK -- COMMAND...
#
# COMMAND runs ewpconv (with its emulator for the Windows build).
set -u
examples=$1
work=$2
shift 2
[ "${1:-}" = -- ] && shift

. "$(dirname "$0")/run-helpers.sh"

rm -rf "$work"
mkdir -p "$work"
cmd="$*"
letter=$examples/letter.ewp
report=$examples/report.ewp
# A file the filter refuses: its header byte 5 is 0x40.
printf '\000\000\000\006\000\100' >"$work/refused.ewp"
refused=$work/refused.ewp
missing=$work/missing.ewp

# ---- Inputs
run 1 "$@" "$missing"
err_has missing.ewp "No such file"
run 2 "$@" "$refused"
err_has refused.ewp "does not look like a document" "header byte 5 is 64"
grep -q "status" "$work/err" && fail "a refusal shows an internal status: $(cat "$work/err")"
[ ! -s "$work/out" ] || fail "a refused document wrote output: $(cat "$work/out")"
run 1 "$@" "$work"
err_has "is a directory"
# A FIFO is refused before its open, which would wait for a writer.
if [ $# -eq 1 ] && mkfifo "$work/pipe.ewp" 2>/dev/null; then
  if command -v timeout >/dev/null 2>&1; then
    run 1 timeout 20 "$@" "$work/pipe.ewp"
  else
    run 1 "$@" "$work/pipe.ewp"
  fi
  err_has pipe.ewp "is a pipe"
  rm -f "$work/pipe.ewp"
fi

# ---- Usage
run 64 "$@" --bogus "$letter"
err_has "unknown option --bogus" "--help"
run 64 "$@"
err_has "no input file"
run 64 "$@" -t
err_has "needs a value"
run 64 "$@" -t pdf "$letter"
err_has "unknown format 'pdf'" "text, html, markdown, json or raw"
for format in html json; do
  run 64 "$@" -t "$format" "$letter" "$report"
  err_has "cannot share standard output in $format"
done
run 64 "$@" --charset ebcdic "$letter"
err_has "unknown character set 'ebcdic'" "cp437|cp850|cp1252|latin1"
for width in abc -1 10001 4x ""; do
  run 64 "$@" --width="$width" "$letter"
  err_has "width '$width' is not a number from 0 to 10000"
done
run 64 "$@" --info -o "$work/x" "$letter"
run 64 "$@" - "$letter" -
err_has "standard input can be read only once"
# An unset variable in a script: named as such, not as a missing file.
run 64 "$@" "$letter" ""
err_has "an empty file name"
run 64 "$@" --help=yes
run 0 "$@" --help
out_has "usage: ewpconv" "--to FORMAT" "--width N" "--charset" "--filter" "--info" "Exit status"
run 0 "$@" --version
out_has "ewpconv 1." "filter: " "ewpfilter" ", built "
run 1 "$@" --version --filter "$work/no-such-filter.so"
out_has "ewpconv 1." "filter: none loaded"
err_has "no-such-filter.so"
mkdir -p "$work/a" "$work/b"
cp "$letter" "$work/a/letter.ewp"
cp "$letter" "$work/b/letter.ewp"
run 64 "$@" -o "$work" "$work/a/letter.ewp" "$work/b/letter.ewp"
err_has "letter.txt"

# ---- Outputs: a failing output directory, and nothing partial left behind
run 1 "$@" -o "$work/no/such/dir/letter.txt" "$letter"
err_has "$work/no/such/dir/letter.txt" "cannot write" "the folder $work/no/such/dir does not exist"
absent "$work/no"
printf 'a file\n' >"$work/plain-file"
run 1 "$@" -o "$work/plain-file/letter.txt" "$letter"
err_has "$work/plain-file is not a folder"
run 1 "$@" -o "$work/not-a-dir" "$letter" "$report"
err_has "not-a-dir" "no such folder"
absent "$work/not-a-dir"
run 1 "$@" -o "$work/plain-file" "$letter" "$report"
err_has "plain-file" "not a folder"

printf 'older output\n' >"$work/keep.txt"
run 2 "$@" -o "$work/keep.txt" "$refused"
err_has refused.ewp
run 1 "$@" -o "$work/keep.txt" "$missing"
[ "$(cat "$work/keep.txt")" = "older output" ] || fail "a failed conversion clobbered keep.txt"
no_temp_files "$work"
run 0 "$@" -o "$work/keep.txt" "$letter"
"$@" "$letter" >"$work/letter.expected" 2>/dev/null
cmp -s "$work/keep.txt" "$work/letter.expected" || fail "-o did not replace keep.txt with the output"
no_temp_files "$work"

# ---- Several inputs, one bad: the others are converted
mkdir -p "$work/multi"
run 1 "$@" -o "$work/multi" "$letter" "$missing" "$report"
err_has missing.ewp
[ -s "$work/multi/letter.txt" ] || fail "letter.txt not written beside a bad input"
[ -s "$work/multi/report.txt" ] || fail "report.txt not written after a bad input"
absent "$work/multi/missing.txt"
run 2 "$@" -o "$work/multi" "$refused" "$missing" "$letter"
absent "$work/multi/refused.txt"
no_temp_files "$work"
run 2 "$@" "$refused" "$letter"
out_has "Harbour Lane Stationers"

# ---- The filter library
run 1 "$@" --filter "$work/refused.ewp" "$letter"
err_has "refused.ewp"
EWPFILTER_LIBRARY=$work/no-such-library
export EWPFILTER_LIBRARY
run 1 "$@" "$letter"
err_has "no-such-library"
unset EWPFILTER_LIBRARY

# ---- --info
run 2 "$@" --info "$letter" "$examples/damaged.ewp" "$refused"
out_has "format: Enable Word Processor 3.x" "file kind id: 1046" "built: " \
  "letter.ewp:" "accepted by the filter: yes" "looks like a document: yes" \
  "first record at: 262" "records: " "paragraphs: " "characters: " \
  "end: at the end-of-text mark" "end: breaks off at byte 336" "accepted by the filter: no (its header is not one of the format's)" \
  "looks like a document: no (its header byte 5 is 64"
grep -q "status" "$work/out" && fail "--info shows an internal status: $(cat "$work/out")"

# ---- Outputs that cannot be written say why
if [ -w /dev/full ]; then
  for info in "" --info; do
    "$@" $info "$letter" >/dev/full 2>"$work/err"
    got=$?
    last="$info $letter >/dev/full"
    [ "$got" -eq 1 ] || fail "$last: exit status $got, wanted 1"
    err_has "standard output" "No space left on device"
  done
  run 1 "$@" "$letter" -o /dev/full
  err_has "/dev/full" "No space left on device"
  [ -c /dev/full ] || fail "-o /dev/full replaced the device"
fi

finish "error paths"
