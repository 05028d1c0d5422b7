#!/usr/bin/env bash
# Builds the container image's root file system as packaging/kubernetes/build-image.sh does
# (Debian 12 by mmdebstrap, with the Trellion package cpack makes from this build), then runs
# its entry point inside it with chroot, as a pod would: trellion-cli measure --json -, whose
# report this build's fleet must read. Containers cannot be started here, so chroot stands in.
#
# mmdebstrap and chroot need root. Run by another user, the test says so and ends with status
# 77, which CTest reports as skipped; run by root, anything missing fails it.
#
# Usage: kubernetes_image_test.sh BUILD_DIR BUILD_IMAGE_SCRIPT TRELLION_CLI
set -euo pipefail
build=$(readlink -f "$1") build_image=$(readlink -f "$2") cli=$(readlink -f "$3")
started=$SECONDS

if [[ $(id -u) -ne 0 ]]; then
  echo "SKIPPED: building the image's root file system (mmdebstrap) and entering it (chroot)" \
    "need root; this suite runs as $(id -un). Run it as root (scripts/test.sh does in CI)."
  exit 77
fi
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
for program in mmdebstrap cpack chroot; do
  command -v "$program" >/dev/null || fail "$program is missing (scripts/install-packages.sh installs it)"
done

work=$(mktemp -d /tmp/trellion-image.XXXXXX)
mounted=()
cleanup() {
  local point
  for point in "${mounted[@]}"; do umount -l "$point" 2>/dev/null || true; done
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack could not build the package"; }
deb=$(echo "$work"/package/trellion_*_amd64.deb)
[[ -f $deb ]] || fail "cpack made no trellion_*_amd64.deb"

"$build_image" "$deb" "$work/root" >"$work/image.log" 2>&1 ||
  { tail -n 40 "$work/image.log" >&2; fail "build-image.sh could not build the root file system"; }
echo "Built the image's root file system in $((SECONDS - started)) s"
[[ -x $work/root/usr/bin/trellion-cli ]] || fail "the image has no /usr/bin/trellion-cli"

# What a container runtime gives a pod: the kernel's views of processes and devices.
for point in proc sys; do
  mount --bind "/$point" "$work/root/$point"
  mounted+=("$work/root/$point")
done
chroot "$work/root" /usr/bin/trellion-cli measure --size 4 --passes 1 --json - \
  >"$work/report.json" 2>"$work/measure.log" ||
  { cat "$work/measure.log" >&2; fail "the image's trellion-cli could not measure"; }

"$cli" fleet "$work/report.json" >"$work/fleet.txt" ||
  { cat "$work/fleet.txt" >&2; fail "fleet could not read the image's report"; }
cat "$work/fleet.txt"
grep -q "^1 report read: 1 run in 1 group; 0 repeated, 0 skipped, 0 could not be read\.$" "$work/fleet.txt" ||
  fail "fleet did not read the image's report as one run"
echo "The image's entry point measured, and fleet read its report ($((SECONDS - started)) s)"
