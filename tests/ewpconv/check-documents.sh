#!/bin/sh
# Which files the built ewpconv converts. Files that are not documents (text,
# HTML, PDF, PNG, gzip, zip, executables, random bytes) are refused with exit
# status 2, a message that says so and nothing written; documents cut short
# after their first text convert with exit status 3 and a warning naming the
# byte where they break off, and --strict refuses them, writing nothing; so
# is a document the filter reads on past its end-of-text mark. With several
# inputs the status is the worst one's.
#
#   check-documents.sh EXAMPLES WORK -- COMMAND...
#
# COMMAND runs ewpconv (with its emulator for the Windows build); its last
# word is the program, which serves as an executable that is no document.
set -u
examples=$1
work=$2
shift 2
[ "${1:-}" = -- ] && shift
eval "program=\${$#}"

. "$(dirname "$0")/run-helpers.sh"

rm -rf "$work"
mkdir -p "$work/not" "$work/cut"
cmd="$*"

# ---- Files that are not documents
not=$work/not
printf 'Hello, world!\nGoodbye!\n' >"$not/hello.txt"
cp "$examples/../README.md" "$not/readme.md"
cp "$examples/letter.txt" "$not/description.txt"
{
  printf '<html><head><title>Price list</title></head><body>\n'
  i=0
  while [ $i -lt 200 ]; do
    printf '<p>Item %d, ruled ledger paper, one ream: 4.95</p>\n' $i
    i=$((i + 1))
  done
  printf '</body></html>\n'
} >"$not/page.html"
LC_ALL=C awk 'BEGIN { srand(11); for (i = 0; i < 12000; i++) printf "%c", int(rand() * 256) }' \
  >"$work/random.bin"
cp "$work/random.bin" "$not/random.bin"
{
  printf '%%PDF-1.4\n%%\342\343\317\323\n1 0 obj\n<< /Length 12000 /Filter /FlateDecode >>\nstream\n'
  cat "$work/random.bin"
  printf '\nendstream\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%%%EOF\n'
} >"$not/report.pdf"
{
  printf '\211PNG\r\n\032\n\000\000\000\rIHDR\000\000\001\000\000\000\001\000\010\006\000\000\000'
  printf '\134\162\250\146\000\000\040\000IDATx\234'
  cat "$work/random.bin"
} >"$not/picture.png"
gzip -c -n "$not/readme.md" >"$not/readme.md.gz"
{
  printf 'PK\003\004\024\000\000\000\010\000\041\134\167\116'
  printf '\000\000\000\000\000\000\000\000\000\000\000\000\011\000\000\000notes.txt'
  cat "$work/random.bin"
} >"$not/notes.zip"
cp "$program" "$not/program"
[ -f /bin/sh ] && cp /bin/sh "$not/shell"

for file in "$not"/*; do
  run 2 "$@" "$file"
  err_has "$(basename "$file")" "does not look like a document" "nothing written"
  out_empty
done
# Into a directory, all at once: none of them leaves a file.
mkdir -p "$work/into"
run 2 "$@" -o "$work/into" "$not"/*
leftovers=$(ls -A "$work/into")
[ -z "$leftovers" ] || fail "refused files left output: $leftovers"
run 2 "$@" --info "$not"/*
out_has "accepted by the filter: yes" "looks like a document: no (" "hello.txt:" \
  "program:"
[ "$(grep -c 'looks like a document: no (' "$work/out")" -eq "$(ls "$not" | wc -l)" ] ||
  fail "--info did not call every file no document: $(cat "$work/out")"

# ---- Documents cut short
first_record() { # file: the position bytes 3 and 4 give
  set -- $(od -An -tu1 -j3 -N2 "$1")
  echo $(($1 + 256 * $2))
}
for doc in "$examples/letter.ewp" "$examples/report.ewp"; do
  name=$(basename "$doc" .ewp)
  size=$(wc -c <"$doc")
  first=$(first_record "$doc")
  # Past the first record's header and on to the last byte.
  for k in 1 2 3 4 5 6; do
    cut=$((first + k * (size - first) / 6 - k / 6))
    part=$work/cut/$name-$cut.ewp
    head -c "$cut" "$doc" >"$part"
    [ -n "${sample:-}" ] || { sample=$part; sample_cut=$cut; }
    run 3 "$@" "$part"
    err_has "$name-$cut.ewp: warning" "breaks off at byte $cut" "without its end-of-text mark"
    [ -s "$work/out" ] || fail "$part: nothing converted"
    run 2 "$@" --strict "$part"
    err_has "breaks off at byte $cut" "--strict"
    out_empty
  done
done
mkdir -p "$work/strict" "$work/kept"
run 2 "$@" --strict -o "$work/strict" "$work/cut"/*.ewp
leftovers=$(ls -A "$work/strict")
[ -z "$leftovers" ] || fail "--strict left output of damaged documents: $leftovers"
run 3 "$@" -o "$work/kept" "$work/cut"/*.ewp
[ "$(ls "$work/kept" | wc -l)" -eq 12 ] || fail "cut documents not all converted: $(ls "$work/kept")"
run 3 "$@" --info "$sample"
out_has "accepted by the filter: yes" "looks like a document: yes" \
  "end: breaks off at byte $sample_cut"

# ---- Records that end at the mark, read on past it by the filter: a line
# record with flags 0x80 has its body read as the next header.
printf '\000\000\000\006\000\000\200\377\006\003abcxy\000\377\377\377' >"$work/read-on.ewp"
run 3 "$@" "$work/read-on.ewp"
err_has "read-on.ewp: warning" "did not stop at the end-of-text mark"
run 2 "$@" --strict "$work/read-on.ewp"
err_has "read-on.ewp: damaged" "--strict"
out_empty

# ---- Several inputs: the status of the worst, a refusal, then a file that
# cannot be used, then damage.
run 3 "$@" "$examples/letter.ewp" "$sample"
run 1 "$@" "$sample" "$work/missing.ewp"
run 2 "$@" "$not/hello.txt" "$work/missing.ewp" "$sample"
run 2 "$@" "$sample" "$not/hello.txt"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "ok: non-documents refused, cut documents converted as damaged"
