#!/usr/bin/env bash
# Starts a Slurm cluster of one node on this machine (munge, slurmctld and slurmd from Debian's
# packages, with a configuration, ports, state and logs of its own in a temporary folder, so that
# a Slurm already running here is left alone), submits packaging/slurm/trellion-array.sbatch as
# an array of four small sweeps, waits for them, and checks that fleet reads four runs of one
# group. Every daemon it started is stopped on the way out.
#
# The daemons need root. Run by another user, the test says so and ends with status 77, which
# CTest reports as skipped; run by root, anything missing fails it.
#
# Usage: slurm_test.sh ARRAY_SCRIPT TRELLION_CLI
set -euo pipefail
array_script=$(readlink -f "$1") cli=$(readlink -f "$2")

if [[ $(id -u) -ne 0 ]]; then
  echo "SKIPPED: the Slurm recipe test starts munged, slurmctld and slurmd, which need root;" \
    "this suite runs as $(id -un). Run it as root (scripts/test.sh does in CI) to test the recipe."
  exit 77
fi

work=$(mktemp -d /tmp/trellion-slurm.XXXXXX)
chmod 755 "$work"
pids=()
stop_daemons() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap stop_daemons EXIT

show_logs() {
  local log
  for log in "$work"/log/*; do
    echo "---- $log (last 40 lines)" >&2
    tail -n 40 "$log" >&2 || true
  done
}
fail() {
  echo "FAIL: $*" >&2
  show_logs
  exit 1
}

for program in munged slurmctld slurmd sbatch squeue sinfo scontrol; do
  command -v "$program" >/dev/null || fail "$program is missing (scripts/install-packages.sh installs it)"
done

# A free TCP port from 20000 up, not taken by anything listening here.
free_port() {
  local port taken
  taken=$(ss -Htan 2>/dev/null | awk '{print $4}' | sed 's/.*://' | sort -u)
  for port in $(shuf -i 20000-40000 -n 200); do
    grep -qx "$port" <<<"$taken" || { echo "$port"; return; }
  done
  fail "no free port found"
}

mkdir -p "$work"/{munge,state,spool,log,reports}
# munge: a key of its own and a socket of its own, so that a system munged is left alone.
dd if=/dev/urandom of="$work/munge/munge.key" bs=1024 count=1 status=none
chmod 400 "$work/munge/munge.key"
chmod 700 "$work/munge"
munged --force --key-file="$work/munge/munge.key" --socket="$work/munge/munge.socket" \
  --pid-file="$work/munge/munged.pid" --log-file="$work/log/munged.log" \
  --seed-file="$work/munge/munge.seed"
for _ in $(seq 100); do [[ -s $work/munge/munged.pid ]] && break; sleep 0.1; done
[[ -s $work/munge/munged.pid ]] || fail "munged did not start"
pids+=("$(cat "$work/munge/munged.pid")")

host=$(hostname -s)
node=$(slurmd -C | head -n 1)
[[ $node == NodeName=* ]] || fail "slurmd -C said: $node"
# slurmd -C names the node by the host; Slurm wants the name it resolves to.
node=${node/NodeName=$(hostname)/NodeName=$host}
export SLURM_CONF=$work/slurm.conf
cat >"$SLURM_CONF" <<CONF
ClusterName=trellion-test
SlurmctldHost=$host
SlurmctldPort=$(free_port)
SlurmdPort=$(free_port)
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$work/munge/munge.socket
CredType=cred/munge
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/log/slurmctld.log
SlurmdLogFile=$work/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/affinity
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SchedulerType=sched/builtin
SwitchType=switch/none
MpiDefault=none
ReturnToService=2
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
JobCompType=jobcomp/none
SlurmdTimeout=300
InactiveLimit=0
KillWait=5
$node State=UNKNOWN
PartitionName=trellion Nodes=$host Default=YES MaxTime=INFINITE State=UP OverSubscribe=EXCLUSIVE
CONF

slurmctld -D -i -f "$SLURM_CONF" >>"$work/log/slurmctld.out" 2>&1 &
pids+=($!)
slurmd -D -f "$SLURM_CONF" -N "$host" >>"$work/log/slurmd.out" 2>&1 &
pids+=($!)

# A slow shared host may take its time: up to two minutes for the node to come up.
for _ in $(seq 120); do
  state=$(sinfo -h -N -n "$host" -o %T 2>/dev/null || true)
  [[ $state == idle* ]] && break
  sleep 1
done
[[ ${state:-} == idle* ]] || fail "the node did not become idle (its state: '${state:-none}')"

export TRELLION_CLI=$cli TRELLION_RUNS=sweep TRELLION_SWEEP_ARGS="--max 1MiB --min-time 0"
job=$(cd "$work" && sbatch --parsable --array=0-3 "$array_script" "$work/reports") ||
  fail "sbatch refused the array"
job=${job%%;*}
echo "Submitted array $job"

# Four tasks one after another on the one node; each is a second or two, give them ten minutes.
for _ in $(seq 600); do
  left=$(squeue -h -j "$job" 2>/dev/null | wc -l)
  ((left == 0)) && break
  sleep 1
done
((left == 0)) || fail "the array's tasks were still queued or running after ten minutes"
for log in "$work"/trellion-"$job"_*.log; do
  echo "---- $log"
  cat "$log"
done

mapfile -t reports < <(find "$work/reports" -name '*.json' | sort)
((${#reports[@]} == 4)) || fail "expected 4 reports, found ${#reports[@]}: ${reports[*]}"
for task in 0 1 2 3; do
  [[ -f $work/reports/$host-$job-$task-sweep.json ]] || fail "task $task left no report named by host and task"
done

"$cli" fleet "$work/reports" --jsonl "$work/runs.jsonl" >"$work/fleet.txt" ||
  { cat "$work/fleet.txt"; fail "fleet could not read the reports"; }
cat "$work/fleet.txt"
grep -q "^4 reports read: 4 runs in 1 group; 0 skipped, 0 could not be read\.$" "$work/fleet.txt" ||
  fail "fleet did not find 4 runs in one group"
runs=$(grep -o '"file":"[^"]*"' "$work/runs.jsonl" | sort -u | wc -l)
((runs == 4)) || fail "the fleet's records name $runs reports, not 4"
echo "Slurm ran 4 array tasks on $host; fleet read 4 runs in one group"
