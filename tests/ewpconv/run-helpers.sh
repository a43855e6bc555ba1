# Helpers of the ewpconv checks, sourced by them. The sourcing script sets
# $work (its folder) and $cmd (the command's words, left out of messages),
# and ends with the count in $failures.
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# run STATUS ARGS...: runs ewpconv, expects STATUS; stdout and stderr are
# left in $work/out and $work/err.
run() {
  want=$1
  shift
  "$@" >"$work/out" 2>"$work/err"
  got=$?
  last="$*"
  if [ "$got" -ne "$want" ]; then
    fail "ewpconv ${last#"$cmd"}: exit status $got, wanted $want"
    sed 's/^/    stderr: /' "$work/err"
  fi
}
err_has() { # text...
  for text in "$@"; do
    grep -qF -- "$text" "$work/err" || fail "ewpconv ${last#"$cmd"}: stderr lacks '$text': $(cat "$work/err")"
  done
}
out_has() {
  for text in "$@"; do
    grep -qF -- "$text" "$work/out" || fail "ewpconv ${last#"$cmd"}: stdout lacks '$text'"
  done
}
out_empty() {
  [ ! -s "$work/out" ] || fail "ewpconv ${last#"$cmd"}: wrote to stdout: $(head -c 200 "$work/out")"
}
absent() {
  for path in "$@"; do
    [ ! -e "$path" ] || fail "$path exists"
  done
}
