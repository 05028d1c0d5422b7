#!/usr/bin/env bash
# Builds Trellion's container image without a registry: Debian 12 with the Trellion package from
# its .deb, by mmdebstrap, its entry point trellion-cli. TARGET ending in .tar is the image's root
# file system as a tar, which podman (where it exists) imports as trellion:VERSION, to run as the
# user trellion (10001) that it adds, as the Job's manifest asks; any other
# TARGET is made a folder holding the root file system, for chroot.
#
# Usage: build-image.sh TRELLION_DEB TARGET      (as root; mmdebstrap from Debian's packages)
set -euo pipefail
deb=$(readlink -f "${1:?usage: build-image.sh TRELLION_DEB TARGET}")
target=${2:?usage: build-image.sh TRELLION_DEB TARGET}
[[ -f $deb ]] || { echo "build-image: no package at $deb" >&2; exit 1; }
command -v mmdebstrap >/dev/null || { echo "build-image: install mmdebstrap" >&2; exit 1; }
version=$(dpkg-deb -f "$deb" Version)

# The package's dependencies come from Debian with the rest; the package itself is installed by
# dpkg inside the new root, which sees no file of this host. Manual pages and documents are left
# out, as in Debian's own minimal images.
depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/|.*//; s/(.*)//; s/ //g' | paste -sd, -)
mmdebstrap --variant=apt --mode=root \
  --dpkgopt='path-exclude=/usr/share/man/*' --dpkgopt='path-exclude=/usr/share/doc/*' \
  --include="$depends" \
  --customize-hook="copy-in $deb /tmp" \
  --customize-hook="chroot \"\$1\" dpkg -i /tmp/$(basename "$deb")" \
  --customize-hook="rm \"\$1/tmp/$(basename "$deb")\"" \
  --customize-hook="chroot \"\$1\" groupadd --gid 10001 trellion" \
  --customize-hook="chroot \"\$1\" useradd --uid 10001 --gid 10001 --no-create-home --shell /usr/sbin/nologin trellion" \
  bookworm "$target"

if [[ $target == *.tar ]] && command -v podman >/dev/null; then
  podman import --change 'ENTRYPOINT ["/usr/bin/trellion-cli"]' --change 'USER 10001:10001' \
    --change 'CMD ["measure"]' "$target" "trellion:$version"
  echo "build-image: imported trellion:$version"
fi
