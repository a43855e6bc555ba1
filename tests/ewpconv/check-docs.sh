#!/bin/sh
# The converter's documentation: --help is the help text the man page is
# made from, it ends with three examples, the man page renders cleanly with
# every option, the bash completion offers the program's own options and
# values, and an install puts the man page and the completion in place.
#
#   check-docs.sh SOURCE_DIR BUILD_DIR WORK EWPCONV
set -u
source_dir=$1
build_dir=$2
work=$3
ewpconv=$4
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
rm -rf "$work"
mkdir -p "$work"
help_file=$source_dir/tools/ewpconv.help
man_page=$(dirname "$ewpconv")/ewpconv.1

"$ewpconv" --help >"$work/help" || fail "--help failed"
cmp -s "$work/help" "$help_file" || fail "--help is not tools/ewpconv.help"

# The last section: three commands, each with what it does.
awk 'found { print } /^Examples:$/ { found = 1 }' "$work/help" >"$work/examples"
commands=$(grep -c '^  [^ ]' "$work/examples")
[ "$commands" -eq 3 ] || fail "--help ends with $commands examples, not 3"
[ "$(grep -c '^      [^ ]' "$work/examples")" -eq 3 ] || fail "an example without what it does"
tail -n 1 "$work/help" | grep -q '^      [^ ]' || fail "--help does not end with its examples"

# Every option of --help, by name.
awk '/^  +-/ { sub(/^ +/, ""); split($0, part, /  +/); n = split(part[1], names, ", ")
  for (i = 1; i <= n; i++) { split(names[i], word, " "); print word[1] } }' "$work/help" >"$work/options"
[ "$(wc -l <"$work/options")" -gt 10 ] || fail "too few options read from --help"

if command -v groff >/dev/null 2>&1; then
  groff -man -Tutf8 -ww -z "$man_page" 2>"$work/groff-warnings"
  [ ! -s "$work/groff-warnings" ] || fail "the man page has warnings: $(cat "$work/groff-warnings")"
  groff -man -Tascii -P-cbou "$man_page" 2>/dev/null | sed 's/  */ /g' >"$work/man.txt"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES; do
    grep -q "^$section" "$work/man.txt" || fail "the man page lacks the section $section"
  done
  while read -r option; do
    grep -qe "^ *$option\b" -e ", $option\b" "$work/man.txt" || fail "the man page lacks the option $option"
  done <"$work/options"
  grep '^  [^ ]' "$work/examples" | sed 's/^ *//; s/  */ /g' | while read -r example; do
    grep -qF -- "$example" "$work/man.txt" || echo "$example" >>"$work/missing-examples"
  done
  [ ! -s "$work/missing-examples" ] || fail "the man page lacks the examples: $(cat "$work/missing-examples")"
else
  echo "groff is not installed: the man page's rendering is not checked"
fi

# The completion, as bash runs it.
complete_words() { # words...: the completions of the last word
  bash -c '. "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _ewpconv
    printf "%s\n" "${COMPREPLY[@]}"' completion "$source_dir/tools/ewpconv.bash-completion" "$@"
}
for value in text html markdown json raw; do
  complete_words "$ewpconv" -t "" | grep -qx "$value" || fail "completion of -t lacks $value"
done
complete_words "$ewpconv" --charset cp | grep -qx cp1252 || fail "completion of --charset lacks cp1252"
# --name=value, which bash splits at the '=' into three words: each line
# holds the completion wanted, then the words.
while read -r wanted words; do
  # shellcheck disable=SC2086 # the words are split on purpose
  complete_words "$ewpconv" $words | grep -qx "$wanted" || fail "completion of '$words' lacks $wanted"
done <<'EOF'
html --to = h
markdown --to =
cp850 --charset = cp8
EOF
[ "$(complete_words "$ewpconv" x --rec)" = --recursive ] || fail "completion of --rec: $(complete_words "$ewpconv" x --rec)"
complete_words "$ewpconv" x - | sort >"$work/completed-options"
sort "$work/options" | cmp -s - "$work/completed-options" || fail "completion of - is not the options of --help"
touch "$work/letter.ewp"
complete_words "$ewpconv" "$work/lett" | grep -qx "$work/letter.ewp" || fail "completion of a file name"

# An install puts the man page and the completion in place.
cmake --install "$build_dir" --prefix "$work/prefix" >"$work/install.log" 2>&1 || fail "install failed: $(cat "$work/install.log")"
for installed in share/man/man1/ewpconv.1 share/bash-completion/completions/ewpconv; do
  [ -s "$work/prefix/$installed" ] || fail "not installed: $installed"
done
# The installed converter runs from there alone, with the libraries installed
# beside it, and converts as the built one does.
if [ -x "$work/prefix/bin/ewpconv" ]; then
  "$work/prefix/bin/ewpconv" -t text "$source_dir/examples/letter.ewp" >"$work/installed.txt" \
    2>"$work/installed.err" || fail "the installed ewpconv failed: $(cat "$work/installed.err")"
  "$ewpconv" -t text "$source_dir/examples/letter.ewp" >"$work/built.txt" 2>/dev/null
  cmp -s "$work/installed.txt" "$work/built.txt" || fail "the installed ewpconv converts otherwise"
else
  fail "not installed: bin/ewpconv"
fi

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "all documentation checks passed"
