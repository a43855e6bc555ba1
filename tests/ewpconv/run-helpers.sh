# Helpers of the ewpconv checks, sourced by them. The sourcing script sets
# $work (its folder) and, when every command starts with the same words,
# $cmd (those words, left out of messages), and ends with the count in
# $failures (finish).
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The last command run, as a message shows it.
shown() {
  if [ -n "${cmd:-}" ]; then
    printf 'ewpconv %s' "${last#"$cmd"}"
  else
    printf '%s' "$last"
  fi
}

# run STATUS COMMAND...: runs it, expects STATUS; stdout and stderr are
# left in $work/out and $work/err.
run() {
  want=$1
  shift
  "$@" >"$work/out" 2>"$work/err"
  got=$?
  last="$*"
  if [ "$got" -ne "$want" ]; then
    fail "$(shown): exit status $got, wanted $want"
    sed 's/^/    stderr: /' "$work/err"
  fi
}
err_has() { # text...
  for text in "$@"; do
    grep -qF -- "$text" "$work/err" || fail "$(shown): stderr lacks '$text': $(cat "$work/err")"
  done
}
out_has() {
  for text in "$@"; do
    grep -qF -- "$text" "$work/out" || fail "$(shown): stdout lacks '$text'"
  done
}
out_empty() {
  [ ! -s "$work/out" ] || fail "$(shown): wrote to stdout: $(head -c 200 "$work/out")"
}
absent() {
  for path in "$@"; do
    [ ! -e "$path" ] || fail "$path exists"
  done
}
no_temp_files() { # dir
  leftovers=$(find "$1" -name '*.ewpconv-*' -o -name '*.ewpcompose-*' -o -name '*.tmp' 2>/dev/null)
  [ -z "$leftovers" ] || fail "temporary files left behind: $leftovers"
}

# The script's last word and its status.
finish() { # what
  if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
  fi
  echo "ok: $1"
}
