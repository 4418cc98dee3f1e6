#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, where they are missing: the native
# toolchain and libraries, the same libraries for i386 (the native 32-bit build), mingw-w64 for
# both Windows targets, 64- and 32-bit Wine, and what builds and checks the Debian package
# (dpkg-dev for its dependencies, man-db and mandoc for its man pages) and the documents'
# examples (python3), and qemu-user, which runs the 32-bit programs where the kernel will not.
#   scripts/deps.sh            everything the tests need
#   scripts/deps.sh release    only what the optimised native build needs (scripts/run-sample.sh)
set -euo pipefail
release=(cmake g++ make libbenchmark-dev libcli11-dev libgmime-3.0-dev libxml2-dev pkg-config)
pkgs=("${release[@]}" unzip libgtest-dev
      g++-multilib libgtest-dev:i386 libgmime-3.0-dev:i386 libxml2-dev:i386
      g++-mingw-w64-x86-64 g++-mingw-w64-i686 binutils-mingw-w64-i686
      wine64 wine32:i386 xvfb xauth fonts-ipafont-gothic locales
      qemu-user dpkg-dev man-db mandoc python3)
SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
if [ "${1:-}" = release ]; then
  pkgs=("${release[@]}")
elif ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "adding the i386 architecture (32-bit Wine and the native 32-bit build)"
  $SUDO dpkg --add-architecture i386
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi
[ "${1:-}" = release ] && exit 0
# Wine needs a Japanese locale for code page 932.
if ! locale -a 2>/dev/null | grep -qi '^ja_JP.utf8$'; then
  if ! grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'ja_JP.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  fi
  $SUDO locale-gen >/dev/null
fi
# qvgrep's tests compare it with GNU grep in a Shift_JIS locale.
if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.sjis$'; then
  $SUDO localedef -f SHIFT_JIS -i ja_JP --no-warnings=ascii ja_JP.SJIS || true
fi
