#!/usr/bin/env bash
# Gathers the reports of the Trellion Job's pods (trellion-job.yaml) into a folder for
# `trellion-cli fleet FOLDER`: each pod's standard output is one JSON report, saved as
# NODE-INDEX.json. Pods that did not succeed are named and left out.
#
# Usage: collect-reports.sh FOLDER [JOB] [kubectl options...]   (JOB defaults to trellion)
set -euo pipefail
folder=${1:?usage: collect-reports.sh FOLDER [JOB] [kubectl options...]}
job=${2:-trellion}
shift $(($# < 2 ? $# : 2))
kubectl=(kubectl "$@")
mkdir -p "$folder"

format='{range .items[*]}{.metadata.name} {.spec.nodeName} {.metadata.annotations.batch\.kubernetes\.io/job-completion-index} {.status.phase}{"\n"}{end}'
failed=0
while read -r pod node index phase; do
  [[ -n $pod ]] || continue
  if [[ $phase != Succeeded ]]; then
    echo "collect-reports: $pod on $node is $phase; left out" >&2
    failed=1
    continue
  fi
  # Only the container's standard output: the report.
  "${kubectl[@]}" logs "$pod" -c trellion >"$folder/$node-$index.json.part"
  mv "$folder/$node-$index.json.part" "$folder/$node-$index.json"
  echo "collect-reports: $pod on $node -> $folder/$node-$index.json"
done < <("${kubectl[@]}" get pods -l "job-name=$job" -o jsonpath="$format")
exit $failed
