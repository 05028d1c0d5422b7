#!/usr/bin/env bash
# Builds Trellion's container image without a registry: Debian 12 with the Trellion package from
# its .deb, by mmdebstrap, its entry point trellion-cli. TARGET ending in .tar is the image's root
# file system as a tar, which podman (where it exists) imports as trellion:VERSION; any other
# TARGET is made a folder holding the root file system, for chroot.
#
# Usage: build-image.sh TRELLION_DEB TARGET      (as root; mmdebstrap from Debian's packages)
set -euo pipefail
deb=$(readlink -f "${1:?usage: build-image.sh TRELLION_DEB TARGET}")
target=${2:?usage: build-image.sh TRELLION_DEB TARGET}
[[ -f $deb ]] || { echo "build-image: no package at $deb" >&2; exit 1; }
command -v mmdebstrap >/dev/null || { echo "build-image: install mmdebstrap" >&2; exit 1; }
version=$(dpkg-deb -f "$deb" Version)

# apt installs the local package (by its path on this host) and what it depends on; manual pages
# and documents are left out, as in Debian's own minimal images.
mmdebstrap --variant=apt --mode=root \
  --dpkgopt='path-exclude=/usr/share/man/*' --dpkgopt='path-exclude=/usr/share/doc/*' \
  --include="$deb" bookworm "$target"

if [[ $target == *.tar ]] && command -v podman >/dev/null; then
  podman import --change 'ENTRYPOINT ["/usr/bin/trellion-cli"]' \
    --change 'CMD ["measure"]' "$target" "trellion:$version"
  echo "build-image: imported trellion:$version"
fi
