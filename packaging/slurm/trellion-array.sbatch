#!/usr/bin/env bash
# Runs Trellion once on each of N whole nodes as a job array, one task per node, and leaves one
# JSON report per run in a shared folder for `trellion-cli fleet FOLDER`.
#
#   sbatch --array=0-63 trellion-array.sbatch /shared/trellion-reports
#
# The folder is the first argument, or TRELLION_REPORTS. TRELLION_RUNS names the runs each task
# makes, "sweep jumps" by default; TRELLION_SWEEP_ARGS and TRELLION_JUMPS_ARGS add options to each
# (as in "--max 16MiB"); TRELLION_CLI is the program, trellion-cli from PATH by default. Reports
# are named HOST-JOB-TASK-RUN.json, so tasks never write over each other.
#
# Whole nodes: another job's work on a node would share its caches and its cores' front ends.
# A task that lands on a node an earlier task of the array used measures it again; give the array
# no more tasks than the partition has nodes, or pin them with --nodelist.
#SBATCH --job-name=trellion
#SBATCH --nodes=1
#SBATCH --ntasks=1
#SBATCH --exclusive
#SBATCH --output=trellion-%A_%a.log
set -euo pipefail

reports=${1:-${TRELLION_REPORTS:-}}
if [[ -z $reports ]]; then
  echo "trellion-array: give the shared report folder as the first argument or TRELLION_REPORTS" >&2
  exit 2
fi
cli=${TRELLION_CLI:-trellion-cli}
runs=${TRELLION_RUNS:-sweep jumps}
host=$(hostname -s)
job=${SLURM_ARRAY_JOB_ID:-${SLURM_JOB_ID:-local}}
task=${SLURM_ARRAY_TASK_ID:-0}
mkdir -p "$reports"

for run in $runs; do
  case $run in
    sweep) read -r -a extra <<<"${TRELLION_SWEEP_ARGS:-}" ;;
    jumps) read -r -a extra <<<"${TRELLION_JUMPS_ARGS:-}" ;;
    *)
      echo "trellion-array: TRELLION_RUNS takes sweep and jumps, not '$run'" >&2
      exit 2
      ;;
  esac
  report="$reports/$host-$job-$task-$run.json"
  echo "trellion-array: $run on $host into $report"
  # One task on the node's cores: --cpu auto then picks the fastest processor among them.
  srun --ntasks=1 --cpu-bind=cores "$cli" "$run" "${extra[@]}" --json "$report"
done
