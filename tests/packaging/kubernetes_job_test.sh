#!/usr/bin/env bash
# Validates packaging/kubernetes/trellion-job.yaml offline against the Kubernetes API's JSON
# schema: kubernetes-models (which ships the schemas) and yaml are installed with npm into a
# temporary folder, then kubernetes_job_check.mjs, copied beside them, checks the manifest. Also checks the collecting
# script's syntax. Needs node and npm (scripts/install-packages.sh) and the npm registry.
#
# Usage: kubernetes_job_test.sh MANIFEST COLLECT_SCRIPT
set -euo pipefail
manifest=$(readlink -f "$1") collect=$(readlink -f "$2")
here=$(dirname "$(readlink -f "$0")")
for program in node npm; do
  command -v "$program" >/dev/null || { echo "FAIL: $program is missing (scripts/install-packages.sh installs it)" >&2; exit 1; }
done
bash -n "$collect" || { echo "FAIL: $collect is not valid bash" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Versions pinned by major, so that a new schema layout cannot change the test unseen.
npm install --prefix "$work" --no-audit --no-fund --loglevel=error kubernetes-models@5 yaml@2 \
  >"$work/npm.log" 2>&1 || { cat "$work/npm.log" >&2; echo "FAIL: npm could not install the schemas" >&2; exit 1; }
cp "$here/kubernetes_job_check.mjs" "$work/"
node "$work/kubernetes_job_check.mjs" "$manifest"
