#!/usr/bin/env bash
# Builds the Debian package of the command-line tools in BUILD_DIR (a configured Linux build,
# normally build/release), unpacks it into a scratch root (nothing is installed on the system)
# and checks what a user gets: the package's fields and declared dependencies, exactly the
# expected files, the installed programs running, and the man pages rendering without a warning.
#   tests/package/test_deb.sh build/release
set -euo pipefail

if [ $# -ne 1 ] || [ ! -f "$1/CMakeCache.txt" ]; then
  echo "usage: $0 BUILD_DIR (a configured build folder)" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
failures=0
fail() { echo "test_deb: FAIL: $*" >&2; failures=$((failures + 1)); }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "test_deb: no project version in $build/CMakeCache.txt" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"  # man may read the pages as an unprivileged user

# A package left from an earlier run must not be the one checked.
rm -rf "$build/package"
if ! (cd "$build" && cpack -G DEB) >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  echo "test_deb: FAIL: cpack -G DEB failed in $build" >&2
  exit 1
fi
shopt -s nullglob
debs=("$build"/package/*.deb)
if [ ${#debs[@]} -ne 1 ]; then
  echo "test_deb: FAIL: expected one .deb in $build/package, found ${#debs[@]}" >&2
  exit 1
fi
deb=${debs[0]}
echo "test_deb: checking $deb"

# Fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = qvexport-tools ] || fail "Package is '$(field Package)', not qvexport-tools"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', the project's is $version"
[ "$(field Section)" = utils ] || fail "Section is '$(field Section)', not utils"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
grep -q 'libgmime' <<<"$depends" || fail "Depends does not name libgmime: '$depends'"
grep -q 'libc6' <<<"$depends" || fail "Depends does not name libc6: '$depends'"

# Contents: the tools, their pages and documents, nothing else (no libraries, tests or
# benchmarks).
expected="./usr/bin/awkstr
./usr/bin/qvexport
./usr/bin/qvgrep
./usr/share/doc/qvexport-tools/copyright
./usr/share/doc/qvexport-tools/regexp.md
./usr/share/man/ja/man1/awkstr.1.gz
./usr/share/man/ja/man1/qvexport.1.gz
./usr/share/man/ja/man1/qvgrep.1.gz
./usr/share/man/man1/awkstr.1.gz
./usr/share/man/man1/qvexport.1.gz
./usr/share/man/man1/qvgrep.1.gz"
actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }' | sort)
if [ "$actual" != "$expected" ]; then
  fail "unexpected package contents:"
  diff <(echo "$expected") <(echo "$actual") >&2 || true
fi

root=$scratch/root
dpkg-deb -x "$deb" "$root"

# The installed programs run and report the project's version.
for tool in qvgrep awkstr qvexport; do
  if ! out=$("$root/usr/bin/$tool" --version 2>&1); then
    fail "$tool --version failed: $out"
  elif [[ "$out" != "$tool $version"* ]]; then
    fail "$tool --version printed '$out', expected '$tool $version'"
  fi
done
# One search through the stripped binaries: a CP932 line found by a UTF-8 pattern.
out=$(printf 'x\n\x89\xef\x8b\x63\n' | "$root/usr/bin/qvgrep" -n 会議 2>&1) || true
[ "$out" = "2:会議" ] || fail "installed qvgrep: expected '2:会議', got '$out'"
out=$("$root/usr/bin/awkstr" gsub 'b*' - -s abc 2>&1) || true
[ "$out" = "-a--c" ] || fail "installed awkstr: expected '-a--c', got '$out'"

# The man pages, English and Japanese, render, in a UTF-8 and in the C locale, with no warning
# from man, groff or mandoc, and carry the project's version.
export MANWIDTH=80 MAN_DISABLE_SECCOMP=1
for tool in qvgrep awkstr qvexport; do
  for lang in en ja; do
    if [ "$lang" = en ]; then
      page=$root/usr/share/man/man1/$tool.1.gz name=$tool.1 heading=NAME
    else
      page=$root/usr/share/man/ja/man1/$tool.1.gz name=ja/$tool.1 heading=名前
    fi
    [ -f "$page" ] || { fail "$name.gz not installed"; continue; }
    for loc in C.UTF-8 C; do
      if ! LC_ALL=$loc man --warnings -l "$page" >"$scratch/out" 2>"$scratch/err"; then
        fail "man -l $name.gz ($loc) failed: $(cat "$scratch/err")"
      elif [ ! -s "$scratch/out" ]; then
        fail "man -l $name.gz ($loc) printed nothing"
      elif [ -s "$scratch/err" ]; then
        fail "man -l $name.gz ($loc) warned:"
        cat "$scratch/err" >&2
      elif ! grep -qi "^ *$tool " "$scratch/out"; then
        fail "man -l $name.gz ($loc): no line naming $tool"
      # The C locale's ASCII output drops the Japanese heading.
      elif [ "$lang $loc" != "ja C" ] && ! grep -q "^$heading" "$scratch/out"; then
        fail "man -l $name.gz ($loc): no $heading section"
      fi
    done
    zcat "$page" >"$scratch/page.1"
    if ! warnings=$(groff -k -man -ww -z -Tutf8 "$scratch/page.1" 2>&1) || [ -n "$warnings" ]; then
      fail "groff warns on $name:"
      echo "$warnings" >&2
    fi
    if command -v mandoc >/dev/null; then
      mandoc -T lint -W warning "$scratch/page.1" >&2 || fail "mandoc -T lint warns on $name"
    fi
    grep -q "^\.TH .*\"qvexport-tools $version\"" "$scratch/page.1" ||
      fail "$name: its .TH line does not name qvexport-tools $version"
  done
done
# A Japanese system finds the Japanese page: man -L ja looks in share/man/ja of each MANPATH
# directory (not of one given by -M).
if ! out=$(MANPATH=$root/usr/share/man LC_ALL=C.UTF-8 man --warnings -L ja qvgrep 2>"$scratch/err") ||
   ! grep -q "^名前" <<<"$out" || [ -s "$scratch/err" ]; then
  fail "man -L ja qvgrep did not show the Japanese page cleanly: $(cat "$scratch/err")"
fi

if [ "$failures" -ne 0 ]; then
  echo "test_deb: $failures check(s) failed" >&2
  exit 1
fi
echo "test_deb: ok ($(basename "$deb"))"
