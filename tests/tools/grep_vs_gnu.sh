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
# Patterns as grep reads them: classes and the line end, trail bytes, empty matches, anchors under -x and -w, braces, the default syntax, -X.
printf 'ab\ncd\n\nab cd\nb\na)\na{\n{1\n{1}\naab\n1+1=2\n11\nソc\n\\c\nError x\n(注)\n注意\n' | sjis > p.txt
printf '\0' > nulpat.txt
printf 'b\0c\n' > nulpat2.txt
printf 'abc\nb c\nbc\n' > nul2.txt
cases+=$'\n'$(sjis <<'CASES'
-E -c [[:space:]] p.txt
-c \s p.txt
-E -c [[:cntrl:]] p.txt
-E -c b[^a] p.txt
-E -c b\W p.txt
-E -c b[^[:print:]] p.txt
-n -F -i \c p.txt
-n -i \\C p.txt
-E -n -w -i \\C p.txt
-n -x -F -i \c p.txt
-c x* p.txt
-c .* p.txt
-c a\| p.txt
-E -c () p.txt
-c \(\) p.txt
-o x* p.txt
-o --regexp= -e b p.txt
-c --regexp= -e zzz p.txt
-x ^ab p.txt
-x ab$ p.txt
-w ^ab p.txt
-w cd$ p.txt
-E -x ^a|b$ p.txt
-E -w -o ^ab|cd$ p.txt
-E ) p.txt
-E -n a{ p.txt
-E -n {1 p.txt
-E -o a{,2}b p.txt
-o a\{,2\}b p.txt
\{1\} p.txt
error\|Error p.txt
1+1 p.txt
(注) p.txt
-X egrep -c a|b p.txt
-X fgrep -c a|b p.txt
-X grep -c a\|b p.txt
-X foo a p.txt
-c -f nulpat.txt nul2.txt
-x -c -f nulpat.txt nul2.txt
-F -c -f nulpat2.txt nul2.txt
-i -c -f nulpat2.txt nul2.txt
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
# Colours from GREP_COLORS and GREP_COLOR: one case a line, the environment's settings first.
while IFS= read -r line; do
  read -r -a words <<< "$line"
  envs=(); while [[ "${words[0]}" == GREP_COLOR*=* ]]; do envs+=("${words[0]}"); words=("${words[@]:1}"); done
  env "${envs[@]}" LANG=ja_JP.SJIS LC_MESSAGES=C grep "${words[@]}" > g.out 2> g.err; g=$?
  env "${envs[@]}" "${RUNNER[@]}" "$QVGREP" --raw "${words[@]}" > q.out 2> q.err; q=$?
  [ -s g.err ] && sed -i 's/^grep: /qvgrep: /' g.err
  if [ "$g" = "$q" ] && cmp -s g.out q.out && cmp -s g.err q.err; then pass=$((pass + 1)); else
    fail=$((fail + 1)); echo "DIFFERENT: $(printf '%s' "$line" | iconv -f CP932 -t UTF-8) (exit: grep $g, qvgrep $q)"
    diff <(od -c g.out) <(od -c q.out) | head -10; diff g.err q.err | head -4
  fi
done <<< "$(sjis <<'CASES'
GREP_COLORS=ms=01;34:ln=33:fn=32:se=35 -H -n --color=always abc a.txt
GREP_COLORS=bn=34:ln= -b -n --color=always ファイル a.txt
GREP_COLORS=sl=1:cx=2 -C 1 --color=always abc a.txt
GREP_COLORS=sl=1:cx=2 -v -C 1 --color=always abc a.txt
GREP_COLORS=sl=1:cx=2:rv -v -C 1 -n --color=always abc a.txt
GREP_COLORS=mc=01;33 -v -C 1 --color=always abc a.txt
GREP_COLORS=mc=01;33:ms=4 -v -o -C 1 --color=always abc a.txt
GREP_COLORS=ne -n --color=always -C 1 abc a.txt
GREP_COLORS=ms=:sl=7 --color=always abc a.txt
GREP_COLORS=ms= --color=always abc a.txt
GREP_COLORS=sl=1 --color=always オプション a.txt
GREP_COLORS=mt=4 -o -b --color=always -i abc a.txt
GREP_COLORS=fn=:se= -H -c --color=always abc a.txt b.txt
GREP_COLORS=fn=7 -l --color=always abc a.txt b.txt
GREP_COLORS=ms=01;3x:ln=34 -n --color=always abc a.txt
GREP_COLORS=ln=34:zz=1:ms=35 -n --color=always abc a.txt
GREP_COLORS=se=33 -C 1 --color=always abc a.txt b.txt
GREP_COLORS=sl=1:ms=4 --color=always -n ^ b.txt
GREP_COLOR=1 -n --color=always abc a.txt
GREP_COLOR=1;32 GREP_COLORS=ms=4 --color=always abc a.txt
GREP_COLOR=1 GREP_COLORS=mt=2 --color=always abc a.txt
GREP_COLOR=1;x --color=always abc a.txt
GREP_COLOR=1 --color=never abc a.txt
GREP_COLOR=1 -q --color=always abc a.txt
CASES
)"
# UTF-8 files read with --encoding=utf8 (printed in UTF-8) against grep in ja_JP.UTF-8.
if locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
  printf '会議は明日\nrésumé 会議 😀\r\n한국어 abc\n😀\nplain abc\n' > u8.txt
  printf 'ok abc\nbad \xff abc\nabc again\n' > bad8.txt
  while IFS= read -r line; do
    read -r -a words <<< "$line"
    LANG=ja_JP.UTF-8 LC_MESSAGES=C grep "${words[@]}" > g.out 2> g.err; g=$?
    "${RUNNER[@]}" "$QVGREP" --encoding=utf8 "${words[@]}" > q.out 2> q.err; q=$?
    [ -s g.err ] && sed -i 's/^grep: /qvgrep: /' g.err
    if [ "$g" = "$q" ] && cmp -s g.out q.out && cmp -s g.err q.err; then pass=$((pass + 1)); else
      fail=$((fail + 1)); echo "DIFFERENT: qvgrep --encoding=utf8 $line (exit: grep $g, qvgrep $q)"
      diff <(od -c g.out) <(od -c q.out) | head -10; diff g.err q.err | head -4
    fi
  done <<'CASES'
-n -b 会議 u8.txt
-c -v 会議 u8.txt
-o -b r.sum u8.txt
-o -b .会 u8.txt
-x -n . u8.txt
-E -o [^a-z[:space:]]+ u8.txt
-n --color=always 議 u8.txt
-C 1 -n --color=always abc u8.txt
-o -n 語.a u8.txt
abc bad8.txt
-c abc bad8.txt
-a -n abc bad8.txt
CASES
fi
# Options as grep 3.8 combines them: one shell line a case, g standing for the command.
printf 'x*\n\n  \n' > exclude.lst
export QVGREP
while IFS= read -r line; do
  LANG=ja_JP.SJIS LC_MESSAGES=C bash -o pipefail -c "g() { grep \"\$@\"; }; $line" > g.out 2> g.err; g=$?
  LANG=ja_JP.SJIS LC_MESSAGES=C bash -o pipefail -c "g() { ${RUNNER[*]} \"\$QVGREP\" --raw \"\$@\"; }; $line" > q.out 2> q.err; q=$?
  [ -s g.err ] && sed -i 's/^grep: /qvgrep: /' g.err
  if [ "$g" = "$q" ] && cmp -s g.out q.out && cmp -s g.err q.err; then pass=$((pass + 1)); else
    fail=$((fail + 1)); echo "DIFFERENT: $(printf '%s' "$line" | iconv -f CP932 -t UTF-8) (exit: grep $g, qvgrep $q)"
    diff <(od -c g.out) <(od -c q.out) | head -10; diff g.err q.err | head -4
  fi
done <<< "$(sjis <<'CASES'
g -H -h abc a.txt b.txt
g -h -H abc a.txt
g -l -L abc a.txt b.txt
g -L -l abc a.txt b.txt
g -L -m 0 abc a.txt b.txt
g -l -m 0 abc a.txt
g -y ABC a.txt
g --cou abc a.txt
g --no-gr -C 1 abc a.txt
g --line-n --ignore ABC a.txt
g --max=1 abc a.txt
g -r --include=*.txt --exclude=x* -c abc tree | sort
g -r --exclude=x* --include=*.txt -c abc tree | sort
g -r --include=x* --include=*.log -c . tree | sort
g --exclude=a* --include=*.txt abc a.txt b.txt
g --include=*.txt --exclude=a* abc a.txt b.txt
g --include=b* abc a.txt ./b.txt
g -r --exclude-dir=skip/ -c abc tree | sort
g -r --exclude-dir=./tree -c abc ./tree tree | sort
g -r --exclude-dir=tree abc tree
g -r --exclude-dir=sub abc tree/sub/
g -r --exclude-from=exclude.lst -c abc tree | sort
g -d skip abc tree a.txt
g -d read abc tree
g -s abc tree
g -r -d skip abc tree
g -d recurse -c abc tree | sort
g -D skip abc /dev/null a.txt
g -D read -c abc - < a.txt
g -f /dev/null no-such-file
g -f /dev/null a.txt
g -c -f /dev/null a.txt
g -L -f /dev/null a.txt
g -v -f /dev/null -c a.txt
g -v -x -f /dev/null -n a.txt
g -v -f /dev/null no-such-file
(g -m 2 abc; sed 's/^/X/') < a.txt
(g -m 1 -A 2 -n ファイル; sed 's/^/X/') < a.txt
(g -m 1 -c abc; sed 's/^/X/') < a.txt
(g -m 2 -v ファイル; sed 's/^/X/') < a.txt
(g -m 1 -l abc; sed 's/^/X/') < a.txt
(g -m 1 abc; g -m 1 -n abc; g -b abc) < a.txt
(read -r x; g -n -b ファイル) < a.txt
CASES
)"
# Zero bytes: in patterns and text (-a), and a file that turns binary only past its first lines.
printf 'a\0b\na b\nab\n' > z.txt
printf '\0\n' > zonly.txt
(echo xxx; yes yyy | head -n 100000; printf 'z\n\0') > zlate.txt
while IFS= read -r line; do
  LANG=ja_JP.SJIS LC_MESSAGES=C bash -o pipefail -c "g() { grep \"\$@\"; }; $line" > g.out 2> g.err; g=$?
  LANG=ja_JP.SJIS LC_MESSAGES=C bash -o pipefail -c "g() { ${RUNNER[*]} \"\$QVGREP\" --raw \"\$@\"; }; $line" > q.out 2> q.err; q=$?
  [ -s g.err ] && sed -i 's/^grep: /qvgrep: /' g.err
  if [ "$g" = "$q" ] && cmp -s g.out q.out && cmp -s g.err q.err; then pass=$((pass + 1)); else
    fail=$((fail + 1)); echo "DIFFERENT: $line (exit: grep $g, qvgrep $q)"
    diff <(od -c g.out) <(od -c q.out) | head -10; diff g.err q.err | head -4
  fi
done <<'CASES'
printf '\0\n' > p; g -a -f p zonly.txt z.txt
printf '\0b\n' > p; g -a -n -f p z.txt
printf 'a\0\n' > p; g -a -o -f p z.txt
printf '^\0$\n' > p; g -a -c -f p zonly.txt z.txt
printf '\0' > p; g -a -c -F -f p z.txt
printf '(\0|q)b\n' > p; g -a -E -f p z.txt
printf '[\0]b\n' > p; g -a -c -f p z.txt
g -a -c 'a b' z.txt
g -a -n 'a.b' z.txt
g -a -n 'a[^x]b' z.txt
g 'a b' z.txt
g -c 'a.b' z.txt
g xxx zlate.txt
g -E 'xxx|z' zlate.txt
g -n -E '^(xxx|z)$' zlate.txt
g -c z zlate.txt
g -I xxx zlate.txt
g -l yyy zlate.txt
CASES
# POSIX corners: ^ and $ inside a pattern, repeated repetitions, [.c.] [=c=], and [:space:].
printf 'b\na^b\na$b\nab\nba\n-\n/\n0\n:\nx y\n\naab\n' > posix.txt
while IFS= read -r line; do
  LANG=ja_JP.SJIS LC_MESSAGES=C bash -c "g() { grep \"\$@\"; }; $line" > g.out 2> g.err; g=$?
  LANG=ja_JP.SJIS LC_MESSAGES=C bash -c "g() { ${RUNNER[*]} \"\$QVGREP\" --raw \"\$@\"; }; $line" > q.out 2> q.err; q=$?
  [ -s g.err ] && sed -i 's/^grep: /qvgrep: /' g.err
  if [ "$g" = "$q" ] && cmp -s g.out q.out && cmp -s g.err q.err; then pass=$((pass + 1)); else
    fail=$((fail + 1)); echo "DIFFERENT: $line (exit: grep $g, qvgrep $q)"
    diff <(od -c g.out) <(od -c q.out) | head -10; diff g.err q.err | head -4
  fi
done <<'CASES'
g -E 'a^b' posix.txt
g -E -n 'a$b|c' posix.txt
g -E -c 'x*^b' posix.txt
g -E -o 'b$y*' posix.txt
g -E -n 'a*(^b$)c*' posix.txt
g -n 'a*\(^b$\)c*' posix.txt
g -E -x 'a*(^b$)c*' posix.txt
g -E -w 'x*(^b|a)' posix.txt
g -E -o 'a(^b|a)' posix.txt
g -E -n '(^b)*a' posix.txt
g -E -c '$^' posix.txt
g -E -o 'a**' posix.txt
g -E -o 'a*?b' posix.txt
g -E -o 'a+*b' posix.txt
g -E -c 'a{2}*' posix.txt
g -o 'a**b' posix.txt
g -n '[[.a.]]' posix.txt
g -E -n '[[=b=]]$' posix.txt
g -n '[[.-.]-0]' posix.txt
g -n '[a-[.a.]]b' posix.txt
g -c '[^[.a.]]' posix.txt
g -n '[:space:]' posix.txt
g -E -n 'x[:a:]' posix.txt
g -n '[:a-b:]' posix.txt
g -n '[::]' posix.txt
CASES
echo "$pass passed, $fail failed"
[ "$fail" = 0 ]
