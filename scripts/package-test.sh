#!/usr/bin/env bash
# Builds the Debian package from a build folder, checks it with lintian and the desktop
# validators, installs it with apt-get as a user would, runs what it installed, then purges it
# and checks that nothing it installed is left behind.
# Usage: scripts/package-test.sh [BUILD_DIR]   (a RelWithDebInfo or Release build; default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(readlink -f "${1:-build}")
started=$SECONDS

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt")
[[ $build_type == RelWithDebInfo || $build_type == Release ]] ||
  fail "$build is a '$build_type' build; the package is built from RelWithDebInfo or Release"
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
if dpkg-query -W -f='${Status}' trellion 2>/dev/null | grep -q installed; then
  fail "trellion is installed already; remove it first (apt-get purge trellion)"
fi

work=$(mktemp -d)
installed=""
cleanup() {
  [[ -z $installed ]] || $sudo apt-get purge -y -q trellion >/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cmake --build "$build"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >/dev/null
deb=$(echo "$work"/package/trellion_*_amd64.deb)
[[ -f $deb ]] || fail "cpack made no trellion_*_amd64.deb"
echo "Built $(basename "$deb"): $(dpkg-deb -f "$deb" Depends)"

# Errors and warnings fail; what remains are lintian's informational tags.
lintian --fail-on error,warning --display-info "$deb"
dpkg-deb -x "$deb" "$work/root"
tests/packaging/desktop_metadata_test.sh "$work/root/usr/share/applications/trellion.desktop" \
  "$(echo "$work"/root/usr/share/metainfo/*.metainfo.xml)"

# The package's files, and its folders that are not there yet: after the purge, none may be.
mapfile -t paths < <(dpkg-deb -c "$deb" | awk '{print substr($NF, 2)}' | sed 's:/$::' | grep .)
new=()
for path in "${paths[@]}"; do [[ -e $path ]] || new+=("$path"); done

installed=yes
# Minimal images tell dpkg to leave out manual pages and documents; every path of this package
# names it, and all of them are under test here.
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q \
  -o 'DPkg::Options::=--path-include=*trellion*' "$deb" >"$work/apt.log" ||
  { cat "$work/apt.log" >&2; fail "apt-get could not install $deb"; }
for path in "${paths[@]}"; do
  [[ -e $path ]] || fail "$path is in the package but was not installed"
done

[[ $(command -v trellion-cli) == /usr/bin/trellion-cli ]] || fail "trellion-cli is not on PATH"
trellion-cli --help >/dev/null || fail "the installed trellion-cli --help failed"
(cd "$work" && trellion-cli measure --size 4 >measure.txt 2>/dev/null) ||
  fail "the installed trellion-cli could not measure"
grep -q '^0 NOP' "$work/measure.txt" || fail "the installed trellion-cli's summary has no NOP line"
echo "Installed trellion-cli measured: $(head -n 1 "$work/measure.txt")"
for page in trellion trellion-cli; do
  [[ $(man -w "$page") == /usr/share/man/man1/$page.1.gz ]] || fail "man cannot find $page(1)"
done
# Tab completion as an interactive bash loads it: on first use, from bash-completion's folder.
complete_words() {
  bash -c 'source /usr/share/bash-completion/bash_completion
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _completion_loader trellion-cli
    function=$(complete -p trellion-cli | grep -oE -- "-F [^ ]+" | cut -d" " -f2)
    "$function" trellion-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    echo "${COMPREPLY[*]}"' _ "$@"
}
[[ $(complete_words trellion-cli mea) == measure ]] ||
  fail "the installed completion does not complete 'mea'"
[[ $(complete_words trellion-cli measure --kernels x) == x86-64 ]] ||
  fail "the installed completion does not complete '--kernels x'"
echo "Installed trellion measures, and its manual pages and completion are found"

$sudo apt-get purge -y -q trellion >"$work/apt.log" ||
  { cat "$work/apt.log" >&2; fail "apt-get could not purge trellion"; }
installed=""
if dpkg-query -W -f='${Status}' trellion 2>/dev/null | grep -q installed; then
  fail "trellion is still installed"
fi
for path in "${paths[@]}"; do
  [[ -d $path && ! -L $path ]] || [[ ! -e $path ]] || fail "$path is left after the purge"
done
for path in "${new[@]}"; do [[ ! -e $path ]] || fail "$path is left after the purge"; done
if compgen -G "/var/lib/dpkg/info/trellion.*" >/dev/null; then
  fail "dpkg still keeps trellion's records"
fi
echo "Purged: nothing of trellion is left ($((SECONDS - started)) s)"
