#!/usr/bin/env bash
# Installs the Debian packages Trellion needs to build, test and run, if any is missing.
set -euo pipefail

# x11-utils (xprop) and openbox: the window tests under a window manager.
# fonts-dejavu-core: the font of the charts that trellion-cli compare draws. From help2man on:
# the manual pages, and building, checking and trying the Debian package (scripts/package-test.sh).
# clang and libfuzzer-14-dev: the fuzz targets (scripts/fuzz.sh).
# munge, slurmctld, slurmd, slurm-client and iproute2 (ss, for free ports): the Slurm recipe's
# one-node cluster (tests/packaging/slurm_test.sh). nodejs and npm: the Kubernetes Job's schema
# check; mmdebstrap: the container image's root file system (tests/packaging/kubernetes_*).
packages=(g++ cmake ninja-build pkg-config qt6-base-dev libhwloc-dev libgtest-dev libgmock-dev
          libbenchmark-dev xvfb xauth xdotool x11-utils openbox imagemagick qemu-system-x86 cpio
          fonts-dejavu-core
          help2man dpkg-dev file lintian desktop-file-utils appstream bash-completion man-db
          clang libfuzzer-14-dev munge slurmctld slurmd slurm-client iproute2 mmdebstrap)
# A node and npm from elsewhere (as NodeSource's nodejs, which bundles npm and conflicts with
# Debian's npm) will do.
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "Run as root (or install sudo) to install: ${missing[*]}" >&2; exit 1; }
  sudo="sudo"
fi
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
