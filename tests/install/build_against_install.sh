#!/bin/sh
# Installs the build into a temporary prefix and builds and runs the example
# program (every .cpp file of its folder) against the installed tree, taking
# every flag from pkg-config.
#   build_against_install.sh <build folder> <program folder> <c++ compiler> [extra flags]
set -eu
build=$1
source=$2
cxx=$3
shift 3

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT INT TERM

cmake --install "$build" --prefix "$prefix" >/dev/null
pc=$(find "$prefix" -name helvin.pc)
[ -n "$pc" ] || { echo "no helvin.pc installed"; exit 1; }
libdir=$(PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --variable=libdir helvin)
flags=$(PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --cflags --libs helvin)
echo "pkg-config --cflags --libs helvin: $flags"
# The example program writes its pictures to PNG files through cairo and
# its RAW file through libtiff, which it asks for itself, as an application
# using them would.
flags="$flags $(pkg-config --cflags --libs cairo libtiff-4)"

# shellcheck disable=SC2086
"$cxx" -std=c++20 "$@" "$source"/*.cpp $flags -Wl,-rpath,"$libdir" -o "$prefix/program"
cd "$prefix" && ./program
