#!/usr/bin/env bash
# Gathers the reports of the Trellion Job's pods (trellion-job.yaml) into a folder for
# `trellion-cli fleet FOLDER --expect N`: each succeeded pod's standard output is one JSON report,
# saved as INDEX-NODE.json. An index tried more than once keeps its succeeded pod's report only.
# Where the logs carry other lines among the report's (standard error joined with it, as
# `kubectl logs` does for a container that writes both), those lines are left out: a report is
# JSON indented by four spaces a level, each of its lines a brace, a bracket, a string, a number,
# true, false or null after its indent. A pod that is pending, failed, or
# whose logs cannot be fetched is named and the collection goes on; the script then ends with
# status 1. Nothing is left half written.
#
# Usage: collect-reports.sh FOLDER [JOB] [kubectl options...]   (JOB defaults to trellion)
set -uo pipefail
folder=${1:?usage: collect-reports.sh FOLDER [JOB] [kubectl options...]}
job=${2:-trellion}
shift $(($# < 2 ? $# : 2))
kubectl=(kubectl "$@")
mkdir -p "$folder" || exit 1

# Fields apart by "|", which no name holds: a tab would run into the next where one is empty.
format='{range .items[*]}{.metadata.name}|{.spec.nodeName}|{.metadata.annotations.batch\.kubernetes\.io/job-completion-index}|{.status.phase}{"\n"}{end}'
if ! pods=$("${kubectl[@]}" get pods -l "job-name=$job" -o jsonpath="$format"); then
  echo "collect-reports: kubectl could not list the pods of job $job" >&2
  exit 1
fi

# Succeeded pods first, so that an index's report comes from its pod that succeeded.
declare -A collected=()
status=0
while IFS='|' read -r pod node index phase; do
  [[ -n $pod ]] || continue
  index=${index:-unknown}
  if [[ -n ${collected[$index]:-} ]]; then
    echo "collect-reports: $pod ($phase) is a retry of index $index, whose report is ${collected[$index]}"
    continue
  fi
  if [[ $phase != Succeeded ]]; then
    echo "collect-reports: $pod (index $index, node ${node:-none}) is ${phase:-of no phase}; left out" >&2
    status=1
    continue
  fi
  report="$folder/$index-$node.json"
  part=$(mktemp "$folder/.collect.XXXXXX")
  if ! "${kubectl[@]}" logs "$pod" -c trellion >"$part"; then
    echo "collect-reports: the logs of $pod (index $index, node $node) could not be fetched; left out" >&2
    rm -f "$part"
    status=1
    continue
  fi
  grep -E '^( {4})*([]{}["0-9-]|true|false|null)' "$part" >"$part.json"
  if [[ ! -s $part.json ]]; then
    echo "collect-reports: $pod (index $index, node $node) wrote no report; left out" >&2
    rm -f "$part" "$part.json"
    status=1
    continue
  fi
  mv "$part.json" "$report" && rm -f "$part"
  collected[$index]=$report
  echo "collect-reports: $pod (index $index) on $node -> $report"
done < <(printf '%s\n' "$pods" | awk -F'|' '{ print ($4 == "Succeeded" ? 0 : 1) "|" $0 }' |
  sort -s -t'|' -k1,1 | cut -d'|' -f2-)
exit $status
