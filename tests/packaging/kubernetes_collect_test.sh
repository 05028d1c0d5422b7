#!/usr/bin/env bash
# Runs packaging/kubernetes/collect-reports.sh against a stand-in kubectl that answers as a
# cluster would for a Job of four indexes: index 0 succeeded, its logs the report with the
# program's progress and summary interleaved; index 1 pending; index 2 failed once and then
# succeeded; index 3 succeeded but its logs cannot be fetched. The collector must save the two
# good reports, name the rest, end with status 1 and leave nothing half written; fleet must then
# read both reports and name the two indexes missing.
#
# Usage: kubernetes_collect_test.sh COLLECT_SCRIPT TRELLION_CLI REPORT
set -euo pipefail
collect=$(readlink -f "$1") cli=$(readlink -f "$2") report=$(readlink -f "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A report's lines with stderr's lines among them, as a runtime that joins the streams gives.
interleave() {
  awk 'BEGIN { noise[0] = "Sweep to 64 MiB with x86-64 kernels, 2 passes";
               noise[1] = "  pass 1 of 2: nop sub lea load load-disp8 add-disp32";
               noise[2] = "trellion-cli: note: the passes did not settle";
               noise[3] = "    L1i 32 KiB: a step at 31.9 KiB";
               noise[4] = "Steps: nop at 4.4 KiB (L1i), sub at 12.3 KiB" }
       { print } NR % 7 == 3 { print noise[n++ % 5] }' "$1"
}
# Each pod's report with the provenance the pod records: its node and index.
provenance() {
  sed "0,/^    \"context\": {\$/s//&\n        \"provenance\": {\"run_id\": \"run-$1\", \"kernel_release\": \"6.1\", \"command_line\": [], \"scheduler\": {\"kubernetes_index\": \"$1\", \"kubernetes_node\": \"$2\"}, \"labels\": {}},/" "$report"
}
mkdir -p "$work/bin" "$work/logs"
provenance 0 node-a >"$work/report-0.json"
provenance 2 node-c >"$work/logs/trellion-2-b"
grep -q '"kubernetes_node": "node-a"' "$work/report-0.json" || fail "the report's context was not found"
interleave "$work/report-0.json" >"$work/logs/trellion-0-a"
echo "trellion-cli: the run failed" >"$work/logs/trellion-2-a"
cat >"$work/bin/kubectl" <<STANDIN
#!/usr/bin/env bash
# A stand-in for kubectl: the pods of job trellion, and their logs.
case "\$1" in
  get)
    [[ \$* == *'{.metadata.name}|{.spec.nodeName}|'* ]] || { echo "unexpected format: \$*" >&2; exit 2; }
    printf 'trellion-0-a|node-a|0|Succeeded\n'
    printf 'trellion-1-a||1|Pending\n'
    printf 'trellion-2-a|node-c|2|Failed\n'
    printf 'trellion-2-b|node-c|2|Succeeded\n'
    printf 'trellion-3-a|node-d|3|Succeeded\n' ;;
  logs)
    [[ -f $work/logs/\$2 ]] || { echo "Error from server: container not found" >&2; exit 1; }
    cat "$work/logs/\$2" ;;
  *) echo "stand-in kubectl: \$*" >&2; exit 2 ;;
esac
STANDIN
chmod +x "$work/bin/kubectl"

set +e
PATH="$work/bin:$PATH" "$collect" "$work/reports" >"$work/out.txt" 2>"$work/err.txt"
status=$?
set -e
cat "$work/out.txt" "$work/err.txt"
((status == 1)) || fail "the collector ended with status $status, not 1"
for text in "trellion-1-a (index 1, node none) is Pending; left out" \
  "the logs of trellion-3-a (index 3, node node-d) could not be fetched; left out"; do
  grep -qF "$text" "$work/err.txt" || fail "the collector did not say: $text"
done
grep -qF "trellion-2-a (Failed) is a retry of index 2" "$work/out.txt" ||
  fail "the collector did not name index 2's failed try"
saved=$(cd "$work/reports" && ls -A | sort | paste -sd' ')
[[ $saved == "0-node-a.json 2-node-c.json" ]] || fail "the folder holds '$saved'"
cmp -s "$work/report-0.json" "$work/reports/0-node-a.json" ||
  fail "the interleaved report was not restored to the report alone"

for expect in node-a,node-b,node-c,node-d 4; do
  set +e
  "$cli" fleet "$work/reports" --expect "$expect" >"$work/fleet.txt"
  status=$?
  set -e
  cat "$work/fleet.txt"
  ((status == 1)) || fail "fleet --expect $expect ended with status $status, not 1"
  grep -q "^2 reports read: 2 runs" "$work/fleet.txt" || fail "fleet did not read both reports"
  missing=$'Expected, with no run:\n  task 1\n  task 3\n'
  [[ $expect == 4 ]] || missing=$'Expected, with no run:\n  host node-b\n  host node-d\n'
  grep -qzF "$missing" "$work/fleet.txt" || fail "fleet --expect $expect did not name those missing"
done
echo "the collector saved the 2 good reports of 4 indexes and named the other 2"
