#!/usr/bin/env bash
# Runs the measurement tests inside a virtual machine under full-system emulation, with a stock
# Debian kernel that runs 32-bit code. This checks the switch to 32-bit code and the kernels on
# hosts that cannot run 32-bit code themselves (for example some virtual machines).
# Usage: scripts/emulated-kernel-test.sh BUILD_DIR
set -euo pipefail
build=$(realpath "${1:?usage: $0 BUILD_DIR}")
tests="$build/tests/measure/measure_tests_static"
[[ -x "$tests" ]] || { echo "missing $tests; build it first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

kernel_package_name() {
  apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-[0-9]/ {print $2; exit}'
}
kernel_package=$(kernel_package_name)
if [[ -z $kernel_package ]]; then
  # The package lists may never have been fetched on this machine.
  if [[ $(id -u) -eq 0 ]]; then apt-get update >/dev/null; else sudo apt-get update >/dev/null; fi
  kernel_package=$(kernel_package_name)
fi
[[ -n $kernel_package ]] || { echo "no Debian kernel package found to boot" >&2; exit 1; }
apt-get download "$kernel_package" >/dev/null 2>&1 || apt-get download "$kernel_package"
dpkg-deb -x ./*.deb kernel
mkdir -p root/proc
cp "$tests" root/init
(cd root && find . | cpio -o -H newc --quiet | gzip >../initrd.gz)

# The emulator writes the stack of a far call as a supervisor access, which SMAP refuses.
timeout 900 qemu-system-x86_64 -cpu max,-smap -m 1024 -nographic -no-reboot \
  -kernel kernel/boot/vmlinuz-* -initrd initrd.gz \
  -append "console=ttyS0 quiet panic=-1" </dev/null | tee console.log | grep -E '^\[ *(FAILED|SKIPPED|PASSED) |Failure|EMULATED' || true
grep -q "EMULATED TESTS PASSED" console.log
