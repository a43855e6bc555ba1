#!/bin/sh
# What the built ewpconv and ewpcompose do to the files they are told to
# write: a regular file is replaced whole, keeping its mode, its other names
# and the links to it; anything else (a device, a FIFO, NUL, CON) is written
# straight through; an output that is one of the inputs is refused; names
# that differ only in case collide on Windows; an interruption leaves the old
# file and no temporary one; several documents on standard output stay apart.
#
#   check-outputs.sh EXAMPLES WORK PLATFORM EWPCONV EWPCOMPOSE [EMULATOR...]
#
# PLATFORM is posix or windows; EMULATOR runs the programs (Wine).
set -u
examples=$1
work=$2
platform=$3
conv_exe=$4
compose_exe=$5
shift 5

. "$(dirname "$0")/run-helpers.sh"

rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)

# Each program behind a script of its own, so that the emulator's words
# stay out of every call below.
quote() { printf "'%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")"; }
emulator_words=""
for word in "$@"; do emulator_words="$emulator_words $(quote "$word")"; done
for pair in "ewpconv $conv_exe" "ewpcompose $compose_exe"; do
  printf '#!/bin/sh\nexec%s %s "$@"\n' "$emulator_words" "$(quote "${pair#* }")" >"$work/${pair%% *}"
  chmod +x "$work/${pair%% *}"
done
conv=$work/ewpconv
compose=$work/ewpcompose

same() { # file expected-file what
  cmp -s "$1" "$2" || fail "$3"
}

letter=$examples/letter.ewp
report=$examples/report.ewp
"$conv" "$letter" >"$work/letter.txt" 2>/dev/null
"$conv" "$report" >"$work/report.txt" 2>/dev/null
[ -s "$work/letter.txt" ] || fail "letter.ewp does not convert"

# ---- An output that is an input is refused, and the others go on
mkdir -p "$work/same"
cp "$letter" "$work/same/doc.ewp"
run 1 "$conv" "$work/same/doc.ewp" -o "$work/same/doc.ewp"
err_has "same file" "$work/same/doc.ewp"
same "$work/same/doc.ewp" "$letter" "-o onto its own input changed the input"
# An old document named like the text it converts to.
cp "$letter" "$work/same/b.txt"
run 1 "$conv" -o "$work/same" "$work/same/b.txt" "$report"
err_has "same file" "b.txt"
same "$work/same/b.txt" "$letter" "-o FOLDER wrote over the input b.txt"
same "$work/same/report.txt" "$work/report.txt" "the input after the refused one was not converted"
# Standard input redirected from the output's file.
run 1 sh -c '"$1" - -o "$2" <"$2"' sh "$conv" "$work/same/doc.ewp"
err_has "same file" "standard input"
same "$work/same/doc.ewp" "$letter" "-o onto the file standard input reads changed it"
# Standard output appending to the input.
run 1 sh -c '"$1" "$2" >>"$2"' sh "$conv" "$work/same/doc.ewp"
err_has "same file"
same "$work/same/doc.ewp" "$letter" "standard output onto the input changed the input"
no_temp_files "$work/same"

# ---- A link is followed, a hard-linked file keeps its other names
mkdir -p "$work/links/elsewhere"
printf 'older output\n' >"$work/links/elsewhere/real.txt"
ln -s elsewhere/real.txt "$work/links/link.txt"
run 0 "$conv" "$letter" -o "$work/links/link.txt"
[ -L "$work/links/link.txt" ] || fail "-o through a symbolic link replaced the link"
same "$work/links/elsewhere/real.txt" "$work/letter.txt" "the link's target is not the output"
printf 'older output\n' >"$work/links/one.txt"
ln "$work/links/one.txt" "$work/links/two.txt"
run 0 "$conv" "$letter" -o "$work/links/one.txt"
same "$work/links/two.txt" "$work/letter.txt" "the other name of a hard-linked output kept the old contents"
no_temp_files "$work/links"

# ---- Names that differ only in case
mkdir -p "$work/case/a" "$work/case/b" "$work/case/out"
cp "$letter" "$work/case/a/doc.ewp"
cp "$report" "$work/case/b/Doc.ewp"
if [ "$platform" = windows ]; then
  run 64 "$conv" -o "$work/case/out" "$work/case/a/doc.ewp" "$work/case/b/Doc.ewp"
  err_has "a/doc.ewp" "b/Doc.ewp"
  [ -z "$(ls "$work/case/out")" ] || fail "colliding names wrote: $(ls "$work/case/out")"
else
  run 0 "$conv" -o "$work/case/out" "$work/case/a/doc.ewp" "$work/case/b/Doc.ewp"
  same "$work/case/out/doc.txt" "$work/letter.txt" "doc.txt"
  same "$work/case/out/Doc.txt" "$work/report.txt" "Doc.txt"
fi

# ---- Several documents on standard output
{ cat "$work/letter.txt"; printf '\f\n'; cat "$work/report.txt"; } >"$work/joined.txt"
"$conv" -t markdown "$letter" >"$work/letter.md" 2>/dev/null
"$conv" -t markdown "$report" >"$work/report.md" 2>/dev/null
{ cat "$work/letter.md"; printf '\n---\n\n'; cat "$work/report.md"; } >"$work/joined.md"
# Written as made (one job) and gathered (several); a refused file between
# them leaves no empty page.
printf 'not a document\n' >"$work/refused.ewp"
for jobs in 1 4; do
  run 0 "$conv" -j "$jobs" "$letter" "$report"
  same "$work/out" "$work/joined.txt" "-j $jobs: text documents are not separated by a form feed line"
  run 2 "$conv" -j "$jobs" "$letter" "$work/refused.ewp" "$report"
  same "$work/out" "$work/joined.txt" "-j $jobs: a refused document left a separator"
  run 0 "$conv" -j "$jobs" -t markdown "$letter" "$report"
  same "$work/out" "$work/joined.md" "-j $jobs: Markdown documents are not separated by a thematic break"
done
run 64 "$conv" -t html "$letter" "$report"
err_has "-o"
[ ! -s "$work/out" ] || fail "several HTML documents were glued into one page"

# ---- ewpcompose
mkdir -p "$work/compose"
cp "$examples/letter.txt" "$work/compose/letter.txt"
run 73 "$compose" "$work/compose/letter.txt" -o "$work/compose/letter.txt"
err_has "same file"
same "$work/compose/letter.txt" "$examples/letter.txt" "ewpcompose wrote over its description"
# A name the ANSI code page cannot hold.
wide_name=$(printf '\316\273\316\261.ewp')
run 0 env LC_ALL=C.UTF-8 "$compose" "$examples/letter.txt" -o "$work/compose/$wide_name"
same "$work/compose/$wide_name" "$letter" "ewpcompose to a non-ASCII name"
# Two outputs on one file: nothing written.
run 64 "$compose" "$examples/letter.txt" -o "$work/compose/both" --trace "$work/compose/both"
err_has "one file"
absent "$work/compose/both"
# A folder is never removed to make room.
mkdir "$work/compose/folder.ewp"
run 73 "$compose" "$examples/letter.txt" -o "$work/compose/folder.ewp"
err_has "is a directory"
[ -d "$work/compose/folder.ewp" ] || fail "ewpcompose removed the folder it was to write over"
rm -rf "$work/compose/folder.ewp"
run 73 "$compose" "$examples/letter.txt" -o "$work/compose/no/such/folder.ewp"
err_has "the folder $work/compose/no/such does not exist"
printf 'older\n' >"$work/compose/old.ewp"
run 0 "$compose" "$examples/letter.txt" -o "$work/compose/old.ewp"
same "$work/compose/old.ewp" "$letter" "ewpcompose did not replace old.ewp"
no_temp_files "$work/compose"

if [ "$platform" = windows ]; then
  # ---- Windows devices: written to, never replaced
  mkdir -p "$work/devices"
  for device in NUL nul; do
    run 0 sh -c 'cd "$1" && "$2" "$3" -o "$4"' sh "$work/devices" "$conv" "$letter" "$device"
    run 0 sh -c 'cd "$1" && "$2" "$3" -o "$4"' sh "$work/devices" "$compose" "$examples/letter.txt" "$device"
  done
  # The console exists only on a terminal.
  if command -v script >/dev/null 2>&1 && script -qec true /dev/null >/dev/null 2>&1; then
    run 0 script -qec "cd '$work/devices' && '$conv' '$letter' -o CON" /dev/null
    grep -qF "Harbour Lane Stationers" "$work/out" || fail "-o CON did not reach the console"
  fi
  [ -z "$(ls "$work/devices")" ] || fail "a device name made files: $(ls "$work/devices")"
else
  # ---- A device and a FIFO are written straight through
  # A device of the test's own where it may make one (as root, and not on
  # a file system that ignores devices).
  device=/dev/null
  if [ "$(id -u)" -eq 0 ] && mknod "$work/null" c 1 3 2>/dev/null &&
    printf '' 2>/dev/null >"$work/null"; then
    device=$work/null
  fi
  run 0 "$conv" "$letter" -o "$device"
  [ -c "$device" ] || fail "$device is no longer a device"
  run 0 "$compose" "$examples/letter.txt" -o "$device"
  [ -c "$device" ] || fail "$device is no longer a device after ewpcompose"
  if [ "$(id -u)" -eq 0 ] && mknod "$work/full" c 1 7 2>/dev/null &&
    (printf x | dd of="$work/full" 2>&1 | grep -q "No space"); then
    run 73 "$compose" "$examples/letter.txt" -o "$work/full"
    err_has "No space left on device"
    [ -c "$work/full" ] || fail "ewpcompose replaced a full device"
  fi
  # Standard output by a name: what the shell opened gets the output.
  run 0 "$conv" "$letter" -o /dev/fd/1
  same "$work/out" "$work/letter.txt" "-o /dev/fd/1 did not reach standard output"
  mkfifo "$work/fifo"
  # Bounded: a FIFO replaced by a file never gets a writer.
  timeout 10 cat "$work/fifo" >"$work/fifo.out" &
  reader=$!
  run 0 "$conv" "$letter" -o "$work/fifo"
  wait "$reader"
  [ -p "$work/fifo" ] || fail "the FIFO is no longer a FIFO"
  same "$work/fifo.out" "$work/letter.txt" "the FIFO's reader did not get the output"

  # ---- Mode kept
  printf 'older output\n' >"$work/mode.txt"
  chmod 640 "$work/mode.txt"
  run 0 "$conv" "$letter" -o "$work/mode.txt"
  [ "$(stat -c %a "$work/mode.txt")" = 640 ] || fail "mode 640 became $(stat -c %a "$work/mode.txt")"

  # ---- A link planted at the name a temporary file once had
  mkdir -p "$work/planted"
  printf 'victim\n' >"$work/planted/victim.txt"
  run 0 sh -c 'cd "$1" && ln -s victim.txt "out.txt.ewpconv-$$.tmp" && exec "$2" "$3" -o out.txt' \
    sh "$work/planted" "$conv_exe" "$letter"
  [ "$(cat "$work/planted/victim.txt")" = victim ] || fail "a planted link redirected the output"
  same "$work/planted/out.txt" "$work/letter.txt" "out.txt beside a planted link"
fi

# ---- Interrupted while reading: the old file stays, no temporary file.
# Wine makes INT the console's Ctrl-C; TERM and HUP have no Windows
# counterpart it delivers.
signals="INT:130 TERM:143 HUP:129"
[ "$platform" = windows ] && signals="INT:130"
mkfifo "$work/input"
for tool in ewpconv ewpcompose; do
  for pair in $signals; do
    signal=${pair%:*}
    dir=$work/signal-$tool-$signal
    mkdir -p "$dir"
    printf 'older output\n' >"$dir/out"
    exec 3<>"$work/input" # a writer that never writes: the read waits
    env --default-signal="$signal" "$work/$tool" - -o "$dir/out" <"$work/input" 2>/dev/null &
    pid=$!
    exec 3>&-
    tries=0
    while [ -z "$(find "$dir" -name "out.$tool-*")" ] && [ $tries -lt 300 ]; do
      sleep 0.1
      tries=$((tries + 1))
    done
    [ $tries -lt 300 ] || fail "$tool, $signal: no temporary file while standard input is read"
    kill -s "$signal" "$pid"
    wait "$pid"
    got=$?
    [ "$got" -eq "${pair#*:}" ] || fail "$tool, $signal: exit status $got, wanted ${pair#*:}"
    [ "$(cat "$dir/out")" = "older output" ] || fail "$tool, $signal: the old output was changed"
    no_temp_files "$dir"
  done
done

finish outputs
