#!/usr/bin/env bash
# Runs Trellion once on each of N whole nodes as one job: N tasks, one per node, started by one
# srun, each leaving its JSON reports and their logs side by side in a shared folder for
# `trellion-cli fleet FOLDER --expect N`. This is the recommended form: Slurm places the tasks on
# N distinct nodes, which a job array does not promise.
#
#   sbatch --nodes=64 trellion-nodes.sbatch /shared/trellion-reports
#
# The folder is the first argument, or TRELLION_REPORTS. TRELLION_RUNS names the runs each task
# makes, "sweep jumps" by default; TRELLION_SWEEP_ARGS and TRELLION_JUMPS_ARGS add options to each
# (as in "--max 16MiB"); TRELLION_CLI is the program, trellion-cli from PATH by default. Reports
# are named NODE-JOB-TASK-RUN.json, their logs NODE-JOB-TASK-RUN.log, NODE as Slurm names it. A run that fails is named
# and the task goes on to its next run; the task, and the job, then end with status 1.
#
# The time limit: a default sweep and jump run take about 20 s on a shared two-processor
# machine, a busy one's passes up to their cap several times that; 30 minutes leaves room for a
# slow node without holding a hung one for ever.
#SBATCH --job-name=trellion
#SBATCH --nodes=4
#SBATCH --ntasks-per-node=1
#SBATCH --exclusive
#SBATCH --time=00:30:00
#SBATCH --output=trellion-%j.log
set -uo pipefail

reports=${1:-${TRELLION_REPORTS:-}}
if [[ -z $reports ]]; then
  echo "trellion-nodes: give the shared report folder as the first argument or TRELLION_REPORTS" >&2
  exit 2
fi
export TRELLION_CLI=${TRELLION_CLI:-trellion-cli} TRELLION_RUNS=${TRELLION_RUNS:-sweep jumps}
# The run list, checked before anything runs.
for run in $TRELLION_RUNS; do
  if [[ $run != sweep && $run != jumps ]]; then
    echo "trellion-nodes: TRELLION_RUNS takes sweep and jumps, not '$run'" >&2
    exit 2
  fi
done
mkdir -p "$reports" || exit 1
export TRELLION_REPORT_FOLDER=$reports

# One task's runs, on its node; Slurm's ids go into each report from the environment.
trellion_task() {
  local host run base status=0 extra
  host=${SLURMD_NODENAME:-$(hostname -s)}
  for run in $TRELLION_RUNS; do
    case $run in
      sweep) read -r -a extra <<<"${TRELLION_SWEEP_ARGS:-}" ;;
      jumps) read -r -a extra <<<"${TRELLION_JUMPS_ARGS:-}" ;;
    esac
    base="$TRELLION_REPORT_FOLDER/$host-$SLURM_JOB_ID-$SLURM_PROCID-$run"
    echo "trellion-nodes: $run on $host into $base.json"
    if ! "$TRELLION_CLI" "$run" "${extra[@]}" --json "$base.json" 2>"$base.log"; then
      echo "trellion-nodes: $run on $host failed; its log is $base.log" >&2
      status=1
    fi
  done
  return $status
}
export -f trellion_task

# One task on each node's cores: --cpu auto then picks the fastest processor among them.
srun --nodes="${SLURM_JOB_NUM_NODES:-1}" --ntasks-per-node=1 --cpu-bind=cores \
  bash -c trellion_task
