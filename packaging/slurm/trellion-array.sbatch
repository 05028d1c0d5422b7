#!/usr/bin/env bash
# Runs Trellion as a job array, one task per whole node, and leaves one JSON report per run, with
# its log beside it, in a shared folder for `trellion-cli fleet FOLDER`. Slurm does not place an
# array's tasks on distinct nodes: a task goes to whichever node is free, so with nodes busy
# several tasks measure one node and others none. trellion-nodes.sbatch, one job over N nodes,
# is the form to use; this one is for pinning each task to a node of its own by hand:
#
#   for node in n01 n02 n03; do sbatch --nodelist=$node trellion-array.sbatch /shared/reports; done
#
# The folder is the first argument, or TRELLION_REPORTS. TRELLION_RUNS names the runs each task
# makes, "sweep jumps" by default; TRELLION_SWEEP_ARGS and TRELLION_JUMPS_ARGS add options to each
# (as in "--max 16MiB"); TRELLION_CLI is the program, trellion-cli from PATH by default. Reports
# are named HOST-JOB-TASK-RUN.json, so tasks never write over each other.
#
# Whole nodes: another job's work on a node would share its caches and its cores' front ends.
# A run that fails is named and the task goes on to its next run, ending with status 1. The time
# limit is trellion-nodes.sbatch's.
#SBATCH --job-name=trellion
#SBATCH --nodes=1
#SBATCH --ntasks=1
#SBATCH --exclusive
#SBATCH --time=00:30:00
#SBATCH --output=trellion-%A_%a.log
set -uo pipefail

reports=${1:-${TRELLION_REPORTS:-}}
if [[ -z $reports ]]; then
  echo "trellion-array: give the shared report folder as the first argument or TRELLION_REPORTS" >&2
  exit 2
fi
cli=${TRELLION_CLI:-trellion-cli}
runs=${TRELLION_RUNS:-sweep jumps}
# The run list, checked before anything runs.
for run in $runs; do
  if [[ $run != sweep && $run != jumps ]]; then
    echo "trellion-array: TRELLION_RUNS takes sweep and jumps, not '$run'" >&2
    exit 2
  fi
done
host=${SLURMD_NODENAME:-$(hostname -s)}
job=${SLURM_ARRAY_JOB_ID:-${SLURM_JOB_ID:-local}}
task=${SLURM_ARRAY_TASK_ID:-0}
mkdir -p "$reports" || exit 1

status=0
for run in $runs; do
  case $run in
    sweep) read -r -a extra <<<"${TRELLION_SWEEP_ARGS:-}" ;;
    jumps) read -r -a extra <<<"${TRELLION_JUMPS_ARGS:-}" ;;
  esac
  base="$reports/$host-$job-$task-$run"
  echo "trellion-array: $run on $host into $base.json"
  # One task on the node's cores: --cpu auto then picks the fastest processor among them.
  if ! srun --ntasks=1 --cpu-bind=cores "$cli" "$run" "${extra[@]}" --json "$base.json" \
    2>"$base.log"; then
    echo "trellion-array: $run on $host failed; its log is $base.log" >&2
    status=1
  fi
done
exit $status
