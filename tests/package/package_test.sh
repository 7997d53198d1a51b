#!/usr/bin/env bash
# The package as an integrator receives it: installed into a fresh prefix, consumed with
# find_package, pkg-config and FetchContent by a C host, the installed and the archived
# command-line host run, on Linux an install with another library directory, and on Windows
# the DLL's export list and version resource read.
# Usage: package_test.sh STEP, with the build's tools and directories in the environment:
#   BUILD SOURCE WORK PLATFORM(linux|windows) CMAKE CPACK CC CXX [TOOLCHAIN WINE NM OBJDUMP]
# WINE is the build's wine wrapper (its prefix, no address-space randomisation).
# Each step but "install" and "libdir" works on its own copy of the prefix that "install"
# lays out.
set -euo pipefail

step="$1"
prefix="$WORK/prefix"
version="1.0.0"
response='{ "jsonrpc" : "2.0", "result" : { "cpuInfo" : { "cpuType" : 24, "cpuServiceName" : "ARMService", "cpuAcronym" : "arm" }, "error" : { "msg" : "", "fatal" : false } }, "id" : 1 }'

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

if [ "$PLATFORM" = windows ]; then
  exe=.exe
  libdir=lib
else
  exe=
  libdir=$(sed -n 's/^libdir=\${prefix}\///p' "$BUILD/cpudetect.pc")
fi

# Runs a program built for the target; under wine on Windows. Output loses wine's CRs.
run() {
  if [ "$PLATFORM" = windows ]; then
    # The host's log records arrive on standard error with CR LF too.
    "$WINE" "$@" 2> >(tr -d '\r' >&2) | tr -d '\r'
  else
    env -u LD_LIBRARY_PATH "$@"
  fi
}

# A copy of the installed prefix that a step may change.
private_prefix() {
  local copy="$WORK/$step/prefix"
  rm -rf "$WORK/$step"
  mkdir -p "$WORK/$step"
  cp -a "$prefix" "$copy"
  echo "$copy"
}

expect_output() { # expected, then the command
  local expected="$1" got
  shift
  got=$(run "$@") || fail "$* exited with status $?: $got"
  [ "$got" = "$expected" ] || fail "$* printed
  $got
expected
  $expected"
}

# The names of the exported functions that the public header declares, sorted.
header_exports() {
  sed -n 's/^CPUDETECT_API [^(]*[ *]\([A-Za-z_][A-Za-z0-9_]*\)(.*/\1/p' \
    "$SOURCE/include/cpudetect/cpudetect.h" | sort
}

# Configures and builds the consumer project in $WORK/$step/build with extra cache settings.
build_consumer() {
  rm -rf "$WORK/$step"
  mkdir -p "$WORK/$step"
  local args=(-S "$SOURCE/tests/package" -B "$WORK/$step/build" -DCMAKE_C_COMPILER="$CC"
              -DCMAKE_BUILD_TYPE=RelWithDebInfo)
  [ -n "${TOOLCHAIN:-}" ] && args+=(-DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN")
  "$CMAKE" "${args[@]}" "$@" >"$WORK/$step/configure.log" 2>&1 ||
    { cat "$WORK/$step/configure.log"; fail "the consumer project did not configure"; }
  "$CMAKE" --build "$WORK/$step/build" >"$WORK/$step/build.log" 2>&1 ||
    { cat "$WORK/$step/build.log"; fail "the consumer project did not build"; }
}

case "$step" in
install)
  rm -rf "$WORK"
  mkdir -p "$WORK"
  "$CMAKE" --install "$BUILD" --prefix "$prefix" >/dev/null
  files=(include/cpudetect/cpudetect.h include/cpudetect/codes.h "$libdir/cmake/cpudetect/cpudetectConfig.cmake"
         "$libdir/cmake/cpudetect/cpudetectConfigVersion.cmake" "$libdir/cmake/cpudetect/cpudetectTargets.cmake"
         "$libdir/pkgconfig/cpudetect.pc" share/doc/cpudetect/README.md share/doc/cpudetect/installation.md
         share/doc/cpudetect/file-formats.md share/doc/cpudetect/methods.md share/doc/cpudetect/sample.gsw
         share/doc/cpudetect/LICENSE share/doc/cpudetect/CHANGELOG.md "bin/cpudetect$exe")
  if [ "$PLATFORM" = windows ]; then
    files+=(bin/cpudetect.dll lib/libcpudetect.dll.a lib/cpudetect.lib lib/cpudetect.def)
  else
    files+=("$libdir/libcpudetect.so.$version")
    files+=(share/man/man1/cpudetect.1)
    # The soname and the development link point down the chain to the real file.
    [ "$(readlink "$prefix/$libdir/libcpudetect.so.1")" = "libcpudetect.so.$version" ] ||
      fail "$libdir/libcpudetect.so.1 is not a link to libcpudetect.so.$version"
    [ "$(readlink "$prefix/$libdir/libcpudetect.so")" = libcpudetect.so.1 ] ||
      fail "$libdir/libcpudetect.so is not a link to libcpudetect.so.1"
  fi
  for f in "${files[@]}"; do
    [ -f "$prefix/$f" ] || fail "the install has no $f"
  done
  # Nothing of the build's own: no tests, no internal archive, no test import libraries.
  leaked=$(cd "$prefix" && find . -name 'test_*' -o -name '*cpudetect_core*' -o -name '*gtest*')
  [ -z "$leaked" ] || fail "the install holds build-internal files: $leaked"
  ;;

find-package)
  build_consumer -DCMAKE_PREFIX_PATH="$prefix"
  expect_output "$response" "$WORK/$step/build/host$exe"
  # The version file accepts 1.x and refuses any other major version, older ones too.
  for wanted in 0.9 2.0; do
    if "$CMAKE" -S "$SOURCE/tests/package" -B "$WORK/$step/version-$wanted" -DCMAKE_C_COMPILER="$CC" \
      ${TOOLCHAIN:+-DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN"} -DCMAKE_PREFIX_PATH="$prefix" \
      -DCPUDETECT_VERSION_WANTED="$wanted" >"$WORK/$step/version-$wanted.log" 2>&1; then
      fail "find_package(cpudetect $wanted) accepted version $version"
    fi
    grep -q "compatible with requested version \"$wanted\"" "$WORK/$step/version-$wanted.log" ||
      { cat "$WORK/$step/version-$wanted.log"; fail "find_package(cpudetect $wanted) failed for another reason"; }
  done
  ;;

pkg-config)
  copy=$(private_prefix)
  export PKG_CONFIG_LIBDIR="$copy/$libdir/pkgconfig"
  [ "$(pkg-config --modversion cpudetect)" = "$version" ] || fail "pkg-config gives version $(pkg-config --modversion cpudetect)"
  if [ "$PLATFORM" = windows ]; then
    # Linked with libcpudetect.dll.a, run beside the installed DLL.
    out="$copy/bin/host.exe"
    rpath=()
  else
    out="$WORK/$step/host"
    rpath=("-Wl,-rpath,$(pkg-config --variable=libdir cpudetect)")
  fi
  # shellcheck disable=SC2046 # the flags are words
  "$CC" $(pkg-config --cflags cpudetect) "$SOURCE/tests/package/host.c" -o "$out" \
    $(pkg-config --libs cpudetect) "${rpath[@]}" || fail "the host did not build with pkg-config's flags"
  expect_output "$response" "$out"
  if [ "$PLATFORM" = windows ]; then
    # The MSVC import library is a working import library too.
    "$CC" -I"$copy/include" "$SOURCE/tests/package/host.c" -o "$copy/bin/host-lib.exe" "$copy/lib/cpudetect.lib" ||
      fail "the host did not link with cpudetect.lib"
    expect_output "$response" "$copy/bin/host-lib.exe"
  fi
  ;;

fetchcontent)
  build_consumer -DCPUDETECT_FROM=source -DCPUDETECT_SOURCE="$SOURCE"
  expect_output "$response" "$WORK/$step/build/host$exe"
  ;;

cli)
  copy=$(private_prefix)
  expect_output "$response" "$copy/bin/cpudetect$exe" call ChooseCpuService '{"type":24}'
  expect_output "cpudetect $version" "$copy/bin/cpudetect$exe" --version
  # The sample switch file works where the documentation puts it, beside the library.
  if [ "$PLATFORM" = windows ]; then
    cp "$copy/share/doc/cpudetect/sample.gsw" "$copy/bin/cpudetect.gsw"
  else
    cp "$copy/share/doc/cpudetect/sample.gsw" "$copy/$libdir/libcpudetect.gsw"
  fi
  log=$(run "$copy/bin/cpudetect$exe" --log call ChooseCpuService '{"type":24}' 2>&1) || fail "--log call failed: $log"
  grep -qx "GSWITCH: SampleGSwitch on: GSW File" <<<"$log" || fail "the sample switch file was not applied:
$log"
  if grep -q "warning" <<<"$log"; then fail "the sample switch file gives warnings: $log"; fi
  ;;

libdir)
  # The source built on its own with the library directory a multiarch distribution uses:
  # the install puts the library there, and the installed host finds it from bin/ with no
  # search path, and names that directory among the places tried once it is gone.
  rm -rf "$WORK/$step"
  mkdir -p "$WORK/$step"
  other="lib/$(uname -m)-linux-gnu"
  "$CMAKE" -S "$SOURCE" -B "$WORK/$step/build" -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_LIBDIR="$other" -DCPUDETECT_TESTS=OFF \
    >"$WORK/$step/configure.log" 2>&1 || { cat "$WORK/$step/configure.log"; fail "the source did not configure"; }
  "$CMAKE" --build "$WORK/$step/build" >"$WORK/$step/build.log" 2>&1 ||
    { cat "$WORK/$step/build.log"; fail "the source did not build"; }
  "$CMAKE" --install "$WORK/$step/build" --prefix "$WORK/$step/prefix" >/dev/null
  at=$(cd "$WORK/$step/prefix" && pwd -P)
  [ -f "$at/$other/libcpudetect.so.1" ] || fail "the install has no $other/libcpudetect.so.1"
  if [ -n "$(find "$at/lib" -maxdepth 1 -name 'libcpudetect*')" ]; then fail "the install put a library in lib/"; fi
  expect_output "$response" "$at/bin/cpudetect" call ChooseCpuService '{"type":24}'
  help=$(run "$at/bin/cpudetect" --help)
  grep -qF "(../$other from the program's directory)" <<<"$help" || fail "--help does not name ../$other: $help"
  mv "$at/$other/libcpudetect.so.1" "$WORK/$step/"
  if err=$(run "$at/bin/cpudetect" call ChooseCpuService '{"type":24}' 2>&1); then
    fail "the host answered without its library: $err"
  fi
  grep -qF "tried $at/bin/libcpudetect.so.1, $at/$other/libcpudetect.so.1, and" <<<"$err" ||
    fail "the host did not name $at/$other among the places tried: $err"
  # A library directory given as an absolute path stays there whatever prefix the install is
  # given, here one deeper than the configured one: the host is built to look there. Only the
  # host is built again.
  here=$(cd "$WORK/$step" && pwd -P)
  fixed="$here/fixed/lib"
  "$CMAKE" -S "$SOURCE" -B "$WORK/$step/build" -DCMAKE_INSTALL_LIBDIR="$fixed" >>"$WORK/$step/configure.log" 2>&1 ||
    { cat "$WORK/$step/configure.log"; fail "the source did not configure with an absolute library directory"; }
  "$CMAKE" --build "$WORK/$step/build" >>"$WORK/$step/build.log" 2>&1 ||
    { cat "$WORK/$step/build.log"; fail "the source did not build with an absolute library directory"; }
  "$CMAKE" --install "$WORK/$step/build" --prefix "$here/moved/deeper/prefix" >/dev/null
  [ -f "$fixed/libcpudetect.so.1" ] || fail "the install has no $fixed/libcpudetect.so.1"
  expect_output "$response" "$here/moved/deeper/prefix/bin/cpudetect" call ChooseCpuService '{"type":24}'
  help=$(run "$here/moved/deeper/prefix/bin/cpudetect" --help)
  grep -qF "directory ($fixed)" <<<"$help" || fail "--help does not name $fixed: $help"
  # Its pkg-config file, installed below that directory, links from there.
  flags=$(PKG_CONFIG_PATH="$fixed/pkgconfig" pkg-config --libs cpudetect | sed 's/ *$//') ||
    fail "pkg-config did not read $fixed"
  [ "$flags" = "-L$fixed -lcpudetect" ] || fail "pkg-config gives \"$flags\" for $fixed"
  ;;

cpack)
  rm -rf "$WORK/$step"
  mkdir -p "$WORK/$step/unpacked"
  (cd "$BUILD" && "$CPACK" -B "$WORK/$step" >"$WORK/$step/cpack.log" 2>&1) ||
    { cat "$WORK/$step/cpack.log"; fail "cpack failed"; }
  if [ "$PLATFORM" = windows ]; then name="cpudetect-$version-win64" archive="$name.zip"; else
    name="cpudetect-$version-linux-$(uname -m)" archive="$name.tar.gz"
  fi
  [ -f "$WORK/$step/$archive" ] || fail "cpack made no $archive: $(ls "$WORK/$step")"
  (cd "$WORK/$step/unpacked" && "$CMAKE" -E tar xf "../$archive")
  unpacked="$WORK/$step/unpacked/$name"
  # The archive holds what the install holds, and runs from wherever it is unpacked.
  diff <(cd "$prefix" && find . | sort) <(cd "$unpacked" && find . | sort) ||
    fail "the archive's files differ from the install's"
  expect_output "$response" "$unpacked/bin/cpudetect$exe" call ChooseCpuService '{"type":24}'
  ;;

exports)
  # cpudetect.def, cpudetect.lib and the DLL's export table name exactly the header's five.
  expected=$(header_exports)
  [ "$(wc -l <<<"$expected")" -eq 5 ] || fail "the header declares other than five exports: $expected"
  def=$(sed -n '/^EXPORTS/,$p' "$prefix/lib/cpudetect.def" | sed -n 's/^[[:space:]]\+\([A-Za-z_][A-Za-z0-9_]*\).*/\1/p' | sort)
  lib=$("$NM" "$prefix/lib/cpudetect.lib" | sed -n 's/^.* I __imp_\(.*\)$/\1/p' | sort)
  dll=$("$OBJDUMP" -p "$prefix/bin/cpudetect.dll" |
    sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^[[:space:]]*\[ *[0-9]*\] \([A-Za-z_][A-Za-z0-9_]*\)$/\1/p' | sort)
  for what in def lib dll; do
    [ "${!what}" = "$expected" ] || fail "$what exports
${!what}
expected
$expected"
  done
  ;;

version-resource)
  # What Windows shows in the DLL's properties, read with the system's own calls.
  mkdir -p "$WORK/$step"
  "$CC" "$SOURCE/tests/package/fileversion.c" -o "$WORK/$step/fileversion.exe" -lversion ||
    fail "fileversion.c did not build"
  dll_path="Z:$(sed 's#/#\\#g' <<<"$prefix/bin/cpudetect.dll")"
  expect_output "FileVersion $version.0
ProductVersion $version.0
ProductVersion text $version
OriginalFilename text cpudetect.dll
LegalCopyright text $(grep -m1 '^Copyright' "$SOURCE/LICENSE")" "$WORK/$step/fileversion.exe" "$dll_path"
  ;;

*)
  fail "unknown step $step"
  ;;
esac
echo "ok: $step"
