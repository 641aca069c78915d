#!/usr/bin/env bash
# Installs the build into a fresh prefix, then builds the consumer against it both ways
# (find_package and pkg-config) and runs it.  run.sh BUILD_DIR SCREENSHOT
set -euo pipefail
build=$1
screenshot=$2
here=$(cd "$(dirname "$0")" && pwd)
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name 'libvistrel.so' | head -1)")

cmake -S "$here" -B "$prefix/with-cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$prefix/with-cmake" >/dev/null
LD_LIBRARY_PATH="$libdir" "$prefix/with-cmake/consumer" "$screenshot"

export PKG_CONFIG_PATH="$libdir/pkgconfig"
# shellcheck disable=SC2046
g++ "$here/main.cpp" -o "$prefix/with-pkg-config" $(pkg-config --cflags --libs vistrel) \
  -Wl,-rpath,"$libdir"
"$prefix/with-pkg-config" "$screenshot"

# The installed command's demo reads the installed examples.
demo=$("$prefix/bin/vistrel" demo 2>/dev/null || true)
[[ "${demo%%$'\n'*}" == *" in $prefix/share/vistrel/examples" ]] ||
  { echo "the installed demo does not read the installed examples: ${demo%%$'\n'*}" >&2; exit 1; }
