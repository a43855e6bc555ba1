#!/bin/sh
# Batches of the built ewpconv: folder trees mirrored under the output
# folder, input lists, parallel runs that say the same as serial ones, the
# report, and bad files that never stop the rest.
#
#   check-batch.sh EXAMPLES WORK -- COMMAND...
#
# COMMAND runs ewpconv (with its emulator for the Windows build).
set -u
examples=$1
work=$2
shift 2
[ "${1:-}" = -- ] && shift

. "$(dirname "$0")/run-helpers.sh"
same() { # file file what
  cmp -s "$1" "$2" || fail "$3: $1 differs from $2"
}
digest() { sha256sum "$1" | cut -d' ' -f1; }
# The values of one report field, a line each, in order.
field() { # name report
  sed -n "s/.*\"$1\":\"\{0,1\}\([^\",]*\)\"\{0,1\}[,}].*/\1/p" "$2"
}

rm -rf "$work"
mkdir -p "$work"
cmd="$*"
emulated=false
[ $# -gt 1 ] && emulated=true

# The tree: equal names in different folders, an upper-case extension, a
# damaged document, a file that is not one, and a file the pattern leaves out.
in=$work/in
mkdir -p "$in/a" "$in/b/deep" "$in/c"
cp "$examples/letter.ewp" "$in/a/x.ewp"
cp "$examples/report.ewp" "$in/b/x.ewp"
cp "$examples/pricelist.ewp" "$in/b/deep/Y.EWP"
cp "$examples/damaged.ewp" "$in/c/damaged.ewp"
printf 'not a document at all\n' >"$in/junk.ewp"
printf 'notes\n' >"$in/notes.txt"
# Another program's file with the name of a document beside it.
printf 'not ours\n' >"$in/a/x.doc"
for name in letter report pricelist damaged; do
  "$@" "$examples/$name.ewp" >"$work/$name.txt" 2>/dev/null
done

# ---- The tree mirrored; the worst status wins; the report tells each file
run 2 "$@" -r "$in" -o "$work/tree" --report "$work/report.jsonl" -j 3
same "$work/tree/a/x.txt" "$work/letter.txt" "a/x.ewp"
same "$work/tree/b/x.txt" "$work/report.txt" "b/x.ewp (same name, other folder)"
same "$work/tree/b/deep/Y.txt" "$work/pricelist.txt" "b/deep/Y.EWP"
same "$work/tree/c/damaged.txt" "$work/damaged.txt" "c/damaged.ewp"
absent "$work/tree/junk.txt" "$work/tree/notes.txt"
err_has "junk.ewp" "does not look like a document" "damaged.ewp" "warning"
if grep -q "files, " "$work/err"; then fail "a progress line on a stderr that is no terminal"; fi
# Walk order: a folder's files by name, then its folders by name.
expected="refused converted converted converted damaged"
got=$(field status "$work/report.jsonl" | tr '\n' ' ' | sed 's/ $//')
[ "$got" = "$expected" ] || fail "report statuses '$got', wanted '$expected'"
[ "$(field exit "$work/report.jsonl" | tr '\n' ' ')" = "2 0 0 0 3 " ] ||
  fail "report exit statuses: $(field exit "$work/report.jsonl" | tr '\n' ' ')"
check_line() { # input output, below $in and $work/tree
  line=$(grep -F "$(digest "$in/$1")" "$work/report.jsonl")
  [ -n "$line" ] || fail "no report line with the SHA-256 of $1"
  case $line in *"\"sha256_out\":\"$(digest "$work/tree/$2")\""*) ;;
  *) fail "report line of $1 lacks the SHA-256 of $2: $line" ;; esac
  case $line in *"\"bytes_in\":$(wc -c <"$in/$1" | tr -d ' '),"*) ;;
  *) fail "report line of $1 lacks its size: $line" ;; esac
}
check_line a/x.ewp a/x.txt
check_line b/x.ewp b/x.txt
check_line b/deep/Y.EWP b/deep/Y.txt
check_line c/damaged.ewp c/damaged.txt
grep '"status":"refused"' "$work/report.jsonl" | grep -q '"output":null,.*"message":"ewpconv: .*junk.ewp: does not look' ||
  fail "the refused file's report line: $(grep refused "$work/report.jsonl")"
[ "$(grep -c '"characters":[0-9]' "$work/report.jsonl")" -eq 4 ] ||
  fail "character counts missing from the report"

# ---- Every file with --match '*': the file that is not a document is
# reported and skipped, the others converted
run 2 "$@" -r "$in" -o "$work/all" --match '*' -j 2
err_has notes.txt x.doc "does not look like a document"
absent "$work/all/notes.txt"
same "$work/all/a/x.txt" "$work/letter.txt" "--match '*' a/x.ewp, after a/x.doc"
run 0 "$@" -r "$in/b" -o "$work/pattern" --match '[xy].ewp'
[ -f "$work/pattern/x.txt" ] && [ -f "$work/pattern/deep/Y.txt" ] ||
  fail "--match '[xy].ewp' did not take x.ewp and Y.EWP: $(find "$work/pattern" -type f)"

# ---- A list, in order on standard output whatever -j; a missing file and a
# refused one do not stop the rest
list=$work/list.txt
: >"$list"
for round in 1 2 3 4 5 6; do
  for f in a/x.ewp b/deep/Y.EWP b/x.ewp c/damaged.ewp; do echo "$in/$f" >>"$list"; done
done
echo "$in/missing.ewp" >>"$list"
echo "$in/junk.ewp" >>"$list"
for f in a/x.ewp b/deep/Y.EWP b/x.ewp c/damaged.ewp; do echo "$in/$f" >>"$list"; done
# One document after another, a form feed line between two.
: >"$work/serial-expected"
for round in 1 2 3 4 5 6 7; do
  for name in letter pricelist report damaged; do
    [ -s "$work/serial-expected" ] && printf '\f\n' >>"$work/serial-expected"
    cat "$work/$name.txt" >>"$work/serial-expected"
  done
done
run 2 "$@" --files-from "$list" -j 1
cp "$work/out" "$work/serial-out"
cp "$work/err" "$work/serial-err"
err_has missing.ewp junk.ewp
same "$work/serial-out" "$work/serial-expected" "--files-from -j 1"
for jobs in 2 5; do
  run 2 "$@" --files-from "$list" -j "$jobs"
  same "$work/out" "$work/serial-out" "standard output with -j $jobs"
  same "$work/err" "$work/serial-err" "messages with -j $jobs"
done

# ---- A NUL-separated list from standard input (names with spaces, and on
# Linux a line break): relative paths are mirrored
mkdir -p "$work/rel/sub dir"
cp "$examples/letter.ewp" "$work/rel/sub dir/a letter.ewp"
cp "$examples/report.ewp" "$work/rel/r.ewp"
odd=""
if ! $emulated; then
  odd="line
break.ewp"
  cp "$examples/pricelist.ewp" "$work/rel/$odd"
fi
(
  cd "$work/rel" || exit 1
  if $emulated; then
    printf './sub dir/a letter.ewp\000r.ewp\000' >../list0
  else
    printf './sub dir/a letter.ewp\000r.ewp\000line\nbreak.ewp\000' >../list0
  fi
  "$@" --files-from - -0 -o ../listed <../list0 >../out 2>../err
  echo $? >../status
)
[ "$(cat "$work/status")" = 0 ] || fail "--files-from - -0: exit $(cat "$work/status"): $(cat "$work/err")"
same "$work/listed/sub dir/a letter.txt" "$work/letter.txt" "listed ./sub dir/a letter.ewp"
same "$work/listed/r.txt" "$work/report.txt" "listed r.ewp"
if [ -n "$odd" ]; then
  same "$work/listed/line
break.txt" "$work/pricelist.txt" "a listed name with a line break"
fi

# ---- Two inputs of a batch that would write one output: the second is not
# converted, the rest are
mkdir -p "$work/twice/one" "$work/twice/two"
cp "$examples/letter.ewp" "$work/twice/one/same.ewp"
cp "$examples/report.ewp" "$work/twice/two/same.ewp"
cp "$examples/pricelist.ewp" "$work/twice/other.ewp"
printf '%s\n' "$work/twice/one/same.ewp" "$work/twice/two/same.ewp" "$work/twice/other.ewp" >"$work/twice.list"
run 1 "$@" --files-from "$work/twice.list" -o "$work/twice-out"
err_has "same.ewp" "not converted"
same "$work/twice-out/same.txt" "$work/letter.txt" "the first of two inputs with one output"
same "$work/twice-out/other.txt" "$work/pricelist.txt" "the input after two with one output"

# ---- The report never takes the place of an output, and one input with a
# report still goes to the file -o names
mkdir -p "$work/onto"
run 64 "$@" "$in/a/x.ewp" -o "$work/onto" --report "$work/onto/x.txt"
err_has "x.txt" "the output of"
absent "$work/onto/x.txt"
run 0 "$@" "$in/a/x.ewp" -o "$work/single.txt" --report "$work/single.jsonl"
same "$work/single.txt" "$work/letter.txt" "one input, -o FILE and --report"
[ "$(field output "$work/single.jsonl")" = "$work/single.txt" ] ||
  fail "the report of one input names $(field output "$work/single.jsonl")"
run 64 "$@" "$in/a/x.ewp" -o "$work/single.txt" --report "$work/single.txt"
err_has "the output of"
same "$work/single.txt" "$work/letter.txt" "a report onto the output of one input"

# ---- Interrupted in the middle of a batch: what was converted is whole,
# the rest not written, no temporary file left. Standard input, which never
# comes, holds the batch at its second input while the others are done.
stop=$work/stop
mkdir -p "$stop/out"
mkfifo "$stop/input"
exec 3<>"$stop/input" # a writer that never writes: the read waits
env --default-signal=INT "$@" "$in/a/x.ewp" - "$in/b/deep/Y.EWP" -o "$stop/out" -j 2 \
  --report "$stop/report.jsonl" <"$stop/input" 2>/dev/null &
pid=$!
exec 3>&-
tries=0
while [ -z "$(find "$stop/out" -name 'stdin.txt.ewpconv-*')" ] && [ $tries -lt 300 ]; do
  sleep 0.1
  tries=$((tries + 1))
done
[ $tries -lt 300 ] || fail "interrupted batch: no temporary file while standard input is read"
kill -s INT "$pid"
wait "$pid"
got=$?
[ "$got" -eq 130 ] || fail "interrupted batch: exit status $got, wanted 130"
# A file converted before the interruption is whole, whichever it is.
[ ! -e "$stop/out/x.txt" ] || same "$stop/out/x.txt" "$work/letter.txt" "interrupted batch, x.txt"
[ ! -e "$stop/out/Y.txt" ] || same "$stop/out/Y.txt" "$work/pricelist.txt" "interrupted batch, Y.txt"
absent "$stop/out/stdin.txt" "$stop/report.jsonl"
no_temp_files "$stop"

# ---- The progress line: on a terminal only, and not with --quiet
if ! $emulated && command -v script >/dev/null 2>&1; then
  quoted=""
  for word in "$@"; do quoted="$quoted '$word'"; done
  script -qec "$quoted -r '$in' -o '$work/tty' -j 2 2>&1 >/dev/null" /dev/null >"$work/tty.log" 2>&1
  grep -q "5/5 files" "$work/tty.log" || fail "no progress line on a terminal: $(cat "$work/tty.log")"
  script -qec "$quoted -r '$in' -o '$work/tty' -j 2 --quiet 2>&1 >/dev/null" /dev/null >"$work/tty.log" 2>&1
  if grep -q "files, " "$work/tty.log"; then fail "a progress line with --quiet"; fi
  script -qec "$quoted '$in/a/x.ewp' '$in/b/x.ewp' -j 1" /dev/null >"$work/tty.log" 2>&1
  if grep -q "files, " "$work/tty.log"; then fail "a progress line over text on the terminal"; fi
fi

# ---- Usage
run 64 "$@" -r "$in"
err_has "-r needs -o DIR"
for jobs in 0 x 257; do
  run 64 "$@" -j "$jobs" "$examples/letter.ewp"
  err_has "jobs '$jobs' is not a number"
done
run 64 "$@" -0 "$examples/letter.ewp"
err_has "-0 reads the list of --files-from"
run 64 "$@" --match '*.x' "$examples/letter.ewp"
err_has "--match"
run 1 "$@" --files-from "$work/no-such-list"
err_has no-such-list
leftovers=$(find "$work" -name '*.ewpconv-*')
[ -z "$leftovers" ] || fail "temporary files left behind: $leftovers"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "all batch checks passed"
