#!/usr/bin/env bash
# qvgrep against GNU grep (in a Shift_JIS locale) and ripgrep (-E sjis) on a CP932 corpus of
# about 150 MB: Debian's Japanese manual pages and the SKK dictionary, converted with iconv and
# repeated. Each command runs RUNS times (default 5); the table shows the medians, our time
# divided by the faster peer's, and the line counts of the three; then grep's options (-i, -v,
# -w, -o, -C 2) given alike to the three; then -r over a tree of about 10,000 CP932 files (the
# Japanese manual pages, decompressed, converted and copied 9 times; about 110 MB), qvgrep with
# its default threads and with -j1.
#
#   bench/grep_bench.sh [--runs N] [--size MB] [--work DIR] [--long-line] [--check] [--only-recursive]
#
# --long-line also searches one line of 200 MB and prints qvgrep's peak memory; --check also
# counts each pattern's lines with qvgrep's reference search (--reference) and compares.
# Installs what it needs (manpages-ja, skkdic, ripgrep, locales; the ja_JP.SJIS locale) and
# builds qvgrep with the release preset.
set -euo pipefail

RUNS=5
SIZE_MB=150
WORK=${TMPDIR:-/tmp}/qvgrep-bench
LONG_LINE=0
CHECK=0
ONLY_RECURSIVE=0
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) RUNS=$2; shift 2 ;;
    --size) SIZE_MB=$2; shift 2 ;;
    --work) WORK=$2; shift 2 ;;
    --long-line) LONG_LINE=1; shift ;;
    --check) CHECK=1; shift ;;
    --only-recursive) ONLY_RECURSIVE=1; shift ;;
    *) echo "usage: $0 [--runs N] [--size MB] [--work DIR] [--long-line] [--check] [--only-recursive]" >&2; exit 2 ;;
  esac
done

ROOT=$(cd "$(dirname "$0")/.." && pwd)
SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo

need=()
for p in manpages-ja skkdic ripgrep locales time bc; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  echo "installing: ${need[*]}" >&2
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}" >/dev/null
fi
if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.sjis$'; then
  echo "creating the ja_JP.SJIS locale" >&2
  $SUDO localedef -f SHIFT_JIS -i ja_JP --no-warnings=ascii ja_JP.SJIS || true
fi

(cd "$ROOT" && cmake --preset release >/dev/null && cmake --build build/release -j2 --target qvgrep >/dev/null)
QVGREP=$ROOT/build/release/tools/qvgrep/qvgrep

mkdir -p "$WORK"
CORPUS=$WORK/corpus-${SIZE_MB}mb.txt
if [ ! -s "$CORPUS" ]; then
  echo "building $CORPUS" >&2
  base=$WORK/base.txt
  : > "$base"
  find /usr/share/man/ja -name '*.gz' | sort | while read -r f; do
    zcat "$f" | iconv -f UTF-8 -t CP932 -c >> "$base" 2>/dev/null || true
  done
  iconv -f EUC-JP -t CP932 -c /usr/share/skk/SKK-JISYO.L >> "$base" 2>/dev/null || true
  target=$((SIZE_MB * 1024 * 1024))
  : > "$CORPUS"
  while [ "$(stat -c %s "$CORPUS")" -lt "$target" ]; do cat "$base" >> "$CORPUS"; done
  rm -f "$base"
fi
echo "corpus: $CORPUS ($(($(stat -L -c %s "$CORPUS") / 1024 / 1024)) MB, $(wc -l < "$CORPUS") lines)" >&2

WORDS='ファイル|設定|表示|場合|指定|使用|実行|出力|入力|名前|情報|変更|作成|削除|必要|可能|関数|引数|文字|形式|環境|変数|エラー|オプション|コマンド|プログラム|システム|ユーザー|ディレクトリ|デバイス|メモリ|プロセス|時間|番号|最初|最後|通常|以下|現在|標準'
PATTERNS=(
  '文字列'
  'オプション'
  '設定.*ファイル'
  '(漢字|ひらがな)[ぁ-ん]+'
  '^[ァ-ヶ]+$'
  '[0-9]+ *バイト'
  "$WORDS"
)
FUZZY='ふぁいる'

# Wall time in seconds of one run of "$@", its standard output left in $WORK/last.out. The
# files searched are read first: the system may page out what was not read for a second or
# two (DAMON's reclaim does), which would fall on whichever command comes first after a pause.
WARM=()
run_time() {
  local t0 t1
  [ ${#WARM[@]} -gt 0 ] && cat "${WARM[@]}" > /dev/null
  t0=$(date +%s.%N)
  "$@" > "$WORK/last.out" 2>/dev/null || true
  t1=$(date +%s.%N)
  echo "$t1 - $t0" | bc -l
}
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; printf "%.3f", m}'; }

label() { local p=$1; [ ${#p} -gt 28 ] && p="${p:0:25}..."; printf '%s' "$p"; }

if [ "$ONLY_RECURSIVE" = 0 ]; then
WARM=("$CORPUS")
printf '%-30s %9s %9s %9s %7s   %9s %9s %9s\n' pattern qvgrep grep rg ratio n_qv n_grep n_rg
# The three commands take turns, so that a busy moment of the machine falls on all of them.
for pat in "${PATTERNS[@]}"; do
  sjis=$(printf '%s' "$pat" | iconv -f UTF-8 -t CP932)
  tq=(); tg=(); tr=()
  for ((i = 0; i < RUNS; i++)); do
    tq+=("$(run_time "$QVGREP" -E -c "$pat" "$CORPUS")"); nq=$(cat "$WORK/last.out")
    tg+=("$(run_time env LC_ALL=ja_JP.SJIS grep -a -E -c "$sjis" "$CORPUS")"); ng=$(cat "$WORK/last.out")
    tr+=("$(run_time rg -c -E sjis "$pat" "$CORPUS")"); nr=$(cat "$WORK/last.out")
  done
  mq=$(median "${tq[@]}"); mg=$(median "${tg[@]}"); mr=$(median "${tr[@]}")
  best=$mg; if (( $(echo "$mr < $mg" | bc -l) )); then best=$mr; fi
  ratio=$(printf '%.2f' "$(echo "$mq / $best" | bc -l)")
  printf '%-30s %9s %9s %9s %7s   %9s %9s %9s\n' "$(label "$pat")" "$mq" "$mg" "$mr" "$ratio" "$nq" "$ng" "${nr:-0}"
done
# grep's options, the same for the three: a count of lines (-c) or the output itself, whose
# lines are counted.
OPTION_ROWS=(
  '-c -i|error'
  '-c -v|の'
  '-c -w|file'
  '-o|[0-9]+ *バイト'
  '-C 2|文字列'
)
for row in "${OPTION_ROWS[@]}"; do
  read -r -a opts <<< "${row%%|*}"
  pat=${row#*|}
  sjis=$(printf '%s' "$pat" | iconv -f UTF-8 -t CP932)
  tq=(); tg=(); tr=()
  lines() { if [ "${opts[0]}" = -c ]; then cat "$WORK/last.out"; else wc -l < "$WORK/last.out"; fi; }
  for ((i = 0; i < RUNS; i++)); do
    tq+=("$(run_time "$QVGREP" --raw -E "${opts[@]}" "$sjis" "$CORPUS")"); nq=$(lines)
    tg+=("$(run_time env LC_ALL=ja_JP.SJIS grep -a -E "${opts[@]}" "$sjis" "$CORPUS")"); ng=$(lines)
    tr+=("$(run_time rg -E sjis "${opts[@]}" "$pat" "$CORPUS")"); nr=$(lines)
  done
  mq=$(median "${tq[@]}"); mg=$(median "${tg[@]}"); mr=$(median "${tr[@]}")
  best=$mg; if (( $(echo "$mr < $mg" | bc -l) )); then best=$mr; fi
  ratio=$(printf '%.2f' "$(echo "$mq / $best" | bc -l)")
  printf '%-30s %9s %9s %9s %7s   %9s %9s %9s\n' "$(label "${opts[*]} $pat")" "$mq" "$mg" "$mr" "$ratio" "$nq" "$ng" "${nr:-0}"
done

tf=()
for ((i = 0; i < RUNS; i++)); do tf+=("$(run_time "$QVGREP" -c --fuzzy "$FUZZY" "$CORPUS")"); done
nf=$(cat "$WORK/last.out")
printf '%-30s %9s %9s %9s %7s   %9s\n' "--fuzzy $FUZZY" "$(median "${tf[@]}")" - - - "$nf"
fi

# -r over a tree of small files: the man pages converted once, then copied. Each run of -c adds
# up the counts (grep and qvgrep name every file, rg only those with a match); other runs count
# the lines printed.
TREE=$WORK/tree-cp932
if [ ! -d "$TREE/copy9" ]; then
  echo "building $TREE" >&2
  rm -rf "$TREE"
  mkdir -p "$TREE/copy1"
  (cd /usr/share/man/ja && find . -name '*.gz' -print0) | while IFS= read -r -d '' f; do
    out=$TREE/copy1/${f%.gz}
    mkdir -p "$(dirname "$out")"
    zcat "/usr/share/man/ja/$f" | iconv -f UTF-8 -t CP932 -c > "$out" 2>/dev/null || true
  done
  for c in 2 3 4 5 6 7 8 9; do cp -r "$TREE/copy1" "$TREE/copy$c"; done
fi
echo "tree: $TREE ($(find "$TREE/" -type f | wc -l) files, $(du -sm "$TREE/" | cut -f1) MB)" >&2
mapfile -t WARM < <(find "$TREE/" -type f)
total() { if [ "$1" = -c ]; then awk -F: '{n += $NF} END {print n + 0}' "$WORK/last.out"; else wc -l < "$WORK/last.out"; fi; }
printf '%-30s %9s %9s %9s %9s %7s   %9s %9s %9s\n' "-r (in the tree)" qvgrep qv-j1 grep rg ratio n_qv n_grep n_rg
for row in '-c|文字列' '-c|[ァ-ヶ]+ー' '-n|文字列' '-n|[ァ-ヶ]+ー'; do
  opt=${row%%|*}
  pat=${row#*|}
  sjis=$(printf '%s' "$pat" | iconv -f UTF-8 -t CP932)
  tq=(); t1=(); tg=(); tr=()
  for ((i = 0; i < RUNS; i++)); do
    tq+=("$(cd "$TREE" && run_time "$QVGREP" -E -r "$opt" "$pat" .)"); nq=$(total "$opt")
    t1+=("$(cd "$TREE" && run_time "$QVGREP" -E -j1 -r "$opt" "$pat" .)")
    tg+=("$(cd "$TREE" && run_time env LC_ALL=ja_JP.SJIS grep -r -E "$opt" "$sjis" .)"); ng=$(total "$opt")
    tr+=("$(cd "$TREE" && run_time rg -E sjis "$opt" "$pat" .)"); nr=$(total "$opt")
  done
  mq=$(median "${tq[@]}"); m1=$(median "${t1[@]}"); mg=$(median "${tg[@]}"); mr=$(median "${tr[@]}")
  best=$mg; if (( $(echo "$mr < $mg" | bc -l) )); then best=$mr; fi
  ratio=$(printf '%.2f' "$(echo "$mq / $best" | bc -l)")
  printf '%-30s %9s %9s %9s %9s %7s   %9s %9s %9s\n' "$(label "-r $opt $pat")" "$mq" "$m1" "$mg" "$mr" "$ratio" "$nq" "$ng" "$nr"
done

if [ "$CHECK" = 1 ]; then
  echo "qvgrep's block scanner against its reference search (--reference):"
  for pat in "${PATTERNS[@]}"; do
    fast=$("$QVGREP" -E -c "$pat" "$CORPUS" || true); ref=$("$QVGREP" -E --reference -c "$pat" "$CORPUS" || true)
    printf '  %-30s %9s %9s %s\n' "$(label "$pat")" "$fast" "$ref" "$([ "$fast" = "$ref" ] && echo same || echo DIFFERENT)"
  done
  fast=$("$QVGREP" -c --fuzzy "$FUZZY" "$CORPUS" || true); ref=$("$QVGREP" --reference -c --fuzzy "$FUZZY" "$CORPUS" || true)
  printf '  %-30s %9s %9s %s\n' "--fuzzy $FUZZY" "$fast" "$ref" "$([ "$fast" = "$ref" ] && echo same || echo DIFFERENT)"
fi

if [ "$LONG_LINE" = 1 ]; then
  long=$WORK/long-line.txt
  if [ ! -s "$long" ]; then
    # 200 MB without a line end: the corpus with its line feeds turned into spaces.
    cat "$CORPUS" "$CORPUS" | head -c $((200 * 1024 * 1024)) | tr '\n\r' '  ' > "$long"
    printf '%s' "$(printf 'オプション' | iconv -f UTF-8 -t CP932)" >> "$long"
  fi
  echo "one line of $(($(stat -c %s "$long") / 1024 / 1024)) MB:" >&2
  /usr/bin/time -f '  qvgrep -c オプション: %e s, peak memory %M KB' "$QVGREP" -c 'オプション' "$long" || true
  /usr/bin/time -f '  qvgrep -E -c ^[ァ-ヶ]+$: %e s, peak memory %M KB' "$QVGREP" -E -c '^[ァ-ヶ]+$' "$long" || true
fi
