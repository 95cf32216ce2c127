#!/bin/sh
# Installs the build into a fresh prefix, moves that prefix elsewhere (the packages must be
# relocatable), and builds the examples against it as their users would: the C ones with
# pkg-config, the C++ ones (and one ported C program) with find_package(Ketra); those on GLib,
# libuv or Qt only where their development files are found. The programs land in WORK/bin.
# Usage: build_examples_from_install.sh BUILD_DIR SOURCE_DIR WORK [SANITIZERS]
# A sanitizer build's library needs its sanitizer's runtime loaded first: the examples are then
# built with the same -fsanitize.
set -eu
build=$1
source=$2
work=$3
flags="-O2 -Wall -Wextra -Werror"
if [ -n "${4:-}" ]; then flags="$flags -fsanitize=$4"; fi
rm -rf "$work"
mkdir -p "$work/bin"
cmake --install "$build" --prefix "$work/installed" > "$work/install.log"
mv "$work/installed" "$work/prefix"
prefix=$work/prefix

pc=$(find "$prefix" -name ketra.pc)
[ -n "$pc" ] || { echo "no ketra.pc installed"; exit 1; }
for header in ketra.h numbers.h ketra.hpp winmsg.h winmsg/companion.h; do
  test -f "$prefix/include/ketra/$header" || { echo "include/ketra/$header is not installed"; exit 1; }
done
PKG_CONFIG_PATH=$(dirname "$pc") make -s -C "$source/examples" OUT="$work/bin" CFLAGS="$flags"

# A program with classes and windows of the porting header links libketra_winmsg through
# pkg-config alone, and runs from the moved prefix.
ported=$work/ported-windows
# shellcheck disable=SC2086 # the flags are words
cc -std=c99 $flags $(PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --cflags ketra) -o "$ported" \
  "$source/tests/winmsg/windows_c99.c" $(PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --libs ketra)
mkdir -p "$work/ported-runtime"
chmod 700 "$work/ported-runtime"
KETRA_RUNTIME_DIR=$work/ported-runtime LD_LIBRARY_PATH=$(dirname "$(dirname "$pc")") "$ported"

cmake -S "$source/examples" -B "$work/cpp-build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" > "$work/cpp-configure.log"
cmake --build "$work/cpp-build" > "$work/cpp-build.log"
cp "$work/cpp-build/send_cpp" "$work/cpp-build/timer_loop_cmake" "$work/bin/"
# Built only where Qt 6 is found.
if [ -f "$work/cpp-build/qt_loop" ]; then cp "$work/cpp-build/qt_loop" "$work/bin/"; fi

# The installed client finds the moved library by itself.
"$prefix/bin/ketra-send" --version
ls "$work/bin"
