#!/usr/bin/env bash
# Starts a Slurm cluster of four nodes on this machine (munge, one slurmctld and four slurmd from
# Debian's packages, each slurmd on a port, spool and log of its own, all in a temporary folder,
# so that a Slurm already running here is left alone). Runs packaging/slurm/trellion-nodes.sbatch
# over the four nodes and trellion-array.sbatch as an array of four, each a small sweep, and
# checks that each leaves four reports of four distinct nodes that `fleet --expect 4` takes. Then
# drains one node and makes one task fail: fleet must name both nodes and exit with status 1.
# A daemon that does not start fails the test at once, with the daemon's own words. Every daemon
# it started is stopped on the way out.
#
# The daemons need root. Run by another user, the test says so and ends with status 77, which
# CTest reports as skipped; run by root, anything missing fails it.
#
# Usage: slurm_test.sh NODES_SCRIPT ARRAY_SCRIPT TRELLION_CLI
set -euo pipefail
nodes_script=$(readlink -f "$1") array_script=$(readlink -f "$2") cli=$(readlink -f "$3")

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
resources=$(slurmd -C | head -n 1)
[[ $resources == NodeName=* ]] || fail "slurmd -C said: $resources"
# The machine's processors and memory, as each of the four nodes has them.
resources=${resources#NodeName=* }
names=(tn1 tn2 tn3 tn4)
export SLURM_CONF=$work/slurm.conf
{
  cat <<CONF
ClusterName=trellion-test
SlurmctldHost=$host
SlurmctldPort=$(free_port)
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$work/munge/munge.socket
CredType=cred/munge
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool/%n
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd-%n.pid
SlurmctldLogFile=$work/log/slurmctld.log
SlurmdLogFile=$work/log/slurmd-%n.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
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
CONF
  for name in "${names[@]}"; do
    echo "NodeName=$name NodeHostname=$host NodeAddr=127.0.0.1 Port=$(free_port) $resources"
  done
  echo "PartitionName=trellion Nodes=tn[1-4] Default=YES MaxTime=INFINITE State=UP OverSubscribe=EXCLUSIVE"
} >"$SLURM_CONF"

# Starts a daemon in the foreground of its own, and remembers it by name for alive().
declare -A daemon_pid=()
start() {
  local name=$1
  shift
  "$@" >>"$work/log/$name.out" 2>&1 &
  pids+=($!)
  daemon_pid[$name]=$!
}
# Fails at once, with its own words, where a daemon has ended.
alive() {
  local name
  for name in "${!daemon_pid[@]}"; do
    kill -0 "${daemon_pid[$name]}" 2>/dev/null && continue
    echo "---- $name said:" >&2
    cat "$work/log/$name.out" >&2
    [[ $name == slurmctld ]] || tail -n 20 "$work/log/slurmd-${name#slurmd-}.log" >&2 2>/dev/null || true
    fail "$name did not start or ended"
  done
}

start slurmctld slurmctld -D -i -f "$SLURM_CONF"
for name in "${names[@]}"; do
  mkdir -p "$work/spool/$name"
  start "slurmd-$name" slurmd -D -f "$SLURM_CONF" -N "$name"
done

# A slow shared host may take its time: up to two minutes for the nodes to come up.
for _ in $(seq 120); do
  alive
  idle=$(sinfo -h -N -t idle -o %N 2>/dev/null | sort -u | wc -l)
  ((idle == 4)) && break
  sleep 1
done
((idle == 4)) || fail "the nodes did not become idle: $(sinfo -N 2>&1 | tr '\n' ';')"

export TRELLION_CLI=$cli TRELLION_RUNS=sweep TRELLION_SWEEP_ARGS="--max 1MiB --min-time 0"

# Waits for job $1 to leave the queue, for at most ten minutes.
wait_for() {
  local left
  for _ in $(seq 600); do
    alive
    left=$(squeue -h -j "$1" 2>/dev/null | wc -l)
    ((left == 0)) && return
    sleep 1
  done
  fail "job $1 was still queued or running after ten minutes"
}

# Runs fleet on a folder; its status in fleet_status.
fleet() {
  set +e
  "$cli" fleet "$@" >"$work/fleet.txt"
  fleet_status=$?
  set -e
  cat "$work/fleet.txt"
}

# Four reports in the folder, one per node, each named by its node and read by fleet.
check_four() {
  local folder=$1 name
  mapfile -t reports < <(find "$folder" -name '*.json' | sort)
  ((${#reports[@]} == 4)) || fail "expected 4 reports in $folder, found ${#reports[@]}: ${reports[*]}"
  for name in "${names[@]}"; do
    compgen -G "$folder/$name-*-sweep.json" >/dev/null || fail "node $name left no report in $folder"
    compgen -G "$folder/$name-*-sweep.log" >/dev/null || fail "node $name left no log in $folder"
  done
  fleet "$folder" --expect 4 --group-by processor,slurm_node
  ((fleet_status == 0)) || fail "fleet --expect 4 ended with status $fleet_status"
  grep -q "^4 reports read: 4 runs in 4 groups; 0 repeated, 0 skipped, 0 could not be read\.$" \
    "$work/fleet.txt" || fail "fleet did not find 4 runs of 4 nodes"
}

job=$(cd "$work" && sbatch --parsable --nodes=4 "$nodes_script" "$work/nodes") ||
  fail "sbatch refused the job over four nodes"
echo "Submitted job $job over four nodes"
wait_for "$job"
cat "$work/trellion-$job.log"
check_four "$work/nodes"

array=$(cd "$work" && sbatch --parsable --array=0-3 "$array_script" "$work/array") ||
  fail "sbatch refused the array"
array=${array%%;*}
echo "Submitted array $array"
wait_for "$array"
cat "$work"/trellion-"$array"_*.log
check_four "$work/array"

# One node drained and one task made to fail: fleet names both.
scontrol update nodename=tn4 state=drain reason=trellion-test
cat >"$work/failing-cli" <<FAILING
#!/usr/bin/env bash
[[ \$SLURMD_NODENAME == tn2 ]] && { echo "made to fail on tn2" >&2; exit 1; }
exec "$cli" "\$@"
FAILING
chmod +x "$work/failing-cli"
job=$(cd "$work" && TRELLION_CLI=$work/failing-cli sbatch --parsable --nodes=3 "$nodes_script" \
  "$work/short") || fail "sbatch refused the job over three nodes"
wait_for "$job"
cat "$work/trellion-$job.log"
grep -q "trellion-nodes: sweep on tn2 failed" "$work/trellion-$job.log" ||
  fail "the job did not name the run that failed"
fleet "$work/short" --expect tn1,tn2,tn3,tn4
((fleet_status == 1)) || fail "fleet ended with status $fleet_status where two nodes are missing"
grep -qzF $'Expected, with no run:\n  host tn2\n  host tn4\n' "$work/fleet.txt" ||
  fail "fleet did not name the two nodes missing"
echo "Slurm ran the job over four nodes and the array of four on four nodes; fleet named the" \
  "drained node and the failed task"
