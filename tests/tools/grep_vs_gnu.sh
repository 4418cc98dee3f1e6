#!/usr/bin/env bash
# qvgrep --raw against GNU grep in the ja_JP.SJIS locale on small CP932 files: the same
# standard output, standard error (grep's name aside) and exit status, byte for byte.
#   tests/tools/grep_vs_gnu.sh QVGREP [RUNNER...]   (RUNNER: e.g. an emulator for a 32-bit qvgrep)
# Exits 77 (skipped) when the locale is missing and cannot be made.
set -uo pipefail
QVGREP=$(realpath "$1")
shift
RUNNER=("$@")
if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.sjis$'; then
  localedef -f SHIFT_JIS -i ja_JP --no-warnings=ascii ja_JP.SJIS 2>/dev/null || true
  locale -a 2>/dev/null | grep -qi '^ja_JP\.sjis$' || { echo "no ja_JP.SJIS locale"; exit 77; }
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
sjis() { iconv -f UTF-8 -t CP932; }
printf '設定ファイルを読む\nオプションなし\r\nファイルの設定\nabc ABC Abc\nＡＢＣ ａｂｃ\nΑλφα ΒΗΤΑ\nПривет мир\nword_1 foo-bar\n\n日本語のテキスト\nend abc\n' | sjis > a.txt
printf 'ガイド\nabc\nソ表\\\nメ\n表示する\n' | sjis > b.txt
printf 'abc\nx\0y abc\nzzz\n' > nul.txt
printf 'one\ntwo abc\n\x82\nfour\n' > bad.txt
printf 'last line without LF abc' > nolf.txt
mkdir -p tree/sub tree/skip && cp a.txt tree/x.txt && cp b.txt tree/sub/y.log && cp a.txt tree/skip/z.txt
printf 'abc\n設定\n' | sjis > pats.txt

# One case a line: the arguments, written in UTF-8 and converted to CP932 for both commands.
cases=$(sjis <<'CASES'
ファイル a.txt
-n -i abc a.txt
-i ａｂｃ a.txt
-i βητα a.txt
-i ПРИВЕТ a.txt
-i [α-γ] a.txt
-v -n abc a.txt
-vc abc a.txt
-c -v ファイル a.txt bad.txt
-c -v -w abc a.txt
-l -v abc a.txt b.txt
-L -v abc a.txt b.txt
-q -v abc a.txt
-w abc a.txt
-w -o -n ab. a.txt
-w 設定 a.txt
-w word a.txt
-x abc a.txt
-x -n  a.txt
-o ファイル a.txt
-o -b -i abc a.txt
-e abc -e 設定 -c a.txt
-f pats.txt a.txt
-m 2 -n ファイル a.txt
-m 1 -c abc a.txt
-A 1 -n 設定 a.txt
-B 2 abc a.txt
-C 1 -n テキスト a.txt
-C 1 -m 1 ファイル a.txt
-A 0 abc a.txt
-C 1 -H abc a.txt b.txt
-m 1 -A 2 -n ファイル a.txt
-o -C 1 abc a.txt
-o -C 1 ファイル a.txt
-o -n -A 1 -i abc a.txt
-o -b -B 2 abc a.txt
-o -C 0 -i abc a.txt
-o -C 1 -H abc a.txt b.txt
-o -v -C 1 -n abc a.txt
-o -m 1 -A 3 ファイル a.txt
-C 1 --group-separator=★★ abc a.txt
-C 1 --group-separator= -H abc a.txt b.txt
-C 1 --no-group-separator abc a.txt
-C 1 --no-group-separator --group-separator=## abc a.txt
-1 -n abc a.txt
-2n -o abc a.txt
-1 -C 0 abc a.txt
-b ABC a.txt
-Z -l abc a.txt nul.txt b.txt
-Z -c abc a.txt nul.txt
-H -Z abc a.txt
-T -n abc a.txt
-T -H -b -n abc a.txt b.txt
-T -o -n ファイル a.txt
-T -C 1 -n テキスト a.txt
-T abc a.txt
-U -n オプション a.txt
-T -c abc a.txt b.txt
abc nul.txt
-c abc nul.txt
-a abc nul.txt
-I abc nul.txt a.txt
-I -L abc nul.txt a.txt
--binary-files=without-match -c abc nul.txt
--binary-files=text -n zzz nul.txt
-v zzz nul.txt
abc bad.txt
-a two bad.txt
one bad.txt
-L abc a.txt nul.txt
-L zzz a.txt b.txt
-l ガイド a.txt b.txt
-c zzz a.txt
 a.txt
-c  a.txt
-v  a.txt
-q abc a.txt
-s abc nonexist a.txt
-l abc a.txt nonexist
-F \ b.txt
-c ソ b.txt
-F -x 表示する b.txt
-E ab{1}c a.txt
-E -o [[:digit:]]+ a.txt
-E -w foo a.txt
-E -c [[:alpha:]]+ b.txt
-E -i (abc|βητα)$ a.txt
-E -w -o foo|foo-b a.txt
-E -w -o o-bar|bar a.txt
-E -w --color=always -n foo|foo-b a.txt
-E -x -o word.*|end a.txt
-G -o ab\|設定 a.txt
-G -c ファ\?イル a.txt
-G -o \(ab\)\{1\}c a.txt
-G -n -o [[:digit:]]\+ a.txt
-G foo-bar\|^end a.txt
-G -w -o foo\|bar a.txt
-G x^y a.txt
-G -o *a a.txt
-G -G -c abc a.txt
-E -F abc a.txt
-G -E abc a.txt
abc nolf.txt
-o -b abc nolf.txt
-r -n abc tree
-r -l ガイド tree
-r --include=*.log -c . tree
-r --exclude=*.txt abc tree
-r --exclude-dir=skip -c abc tree
CASES
)
pass=0; fail=0
while IFS= read -r line; do
  read -r -a args <<< "$line"
  [ "${line:0:1}" = " " ] && args=("" "${args[@]}")          # an empty pattern first
  [[ "$line" == *"-x -n  a.txt" || "$line" == *"-c  a.txt" || "$line" == *"-v  a.txt" ]] && args=("${args[@]:0:${#args[@]}-1}" "" a.txt)
  s=("${args[@]}")
  LANG=ja_JP.SJIS LC_MESSAGES=C grep "${s[@]}" > g.out 2> g.err; g=$?
  "${RUNNER[@]}" "$QVGREP" --raw -j 2 "${s[@]}" > q.out 2> q.err; q=$?
  [ -s g.err ] && sed -i 's/^grep: /qvgrep: /' g.err
  if [ "${args[0]}" = -r ]; then  # grep lists a directory in the order the system gives
    sort g.out -o g.out; sort q.out -o q.out
  fi
  if [ "$g" = "$q" ] && cmp -s g.out q.out && cmp -s g.err q.err; then
    pass=$((pass + 1))
  else
    fail=$((fail + 1))
    echo "DIFFERENT: qvgrep --raw $(printf '%s' "$line" | iconv -f CP932 -t UTF-8) (exit: grep $g, qvgrep $q)"
    diff <(od -c g.out) <(od -c q.out) | head -10
    diff g.err q.err | head -4
  fi
done <<< "$cases"
echo "$pass passed, $fail failed"
[ "$fail" = 0 ]
