#!/usr/bin/env bash
# The pieces of an analysis on a real Slurm cluster: starts a single-node
# cluster on this machine (munged, slurmctld and slurmd as root, in a
# scratch folder, on their own ports), prepares 1000 samples with
# `veltrasom --batch --prepare`, submits the job array with sbatch, waits for
# it, merges, and compares the results with the same analysis run in
# process.  Stops the daemons it started, by their process ids.
# Usage: scripts/slurm-test.sh [BUILD_DIR]   (needs slurmctld, slurmd,
# slurm-client and munge: scripts/setup.sh installs them)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
veltrasom=$build/engine/run/veltrasom
work=$(mktemp -d /tmp/veltrasom-slurm.XXXXXX)
chmod 755 "$work"
pids=()
stop() {
  local status=$?
  if [ "$status" -ne 0 ]; then tail -n 20 "$work"/*.out "$work"/*.log 2>/dev/null || true; fi
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do while kill -0 "$pid" 2>/dev/null; do sleep 0.2; done; done
  rm -rf "$work"
}
trap stop EXIT

host=$(hostname -s)
mkdir -p "$work/state" "$work/spool" "$work/munge"
# A key of its own, so that nothing of an installed cluster is touched.
dd if=/dev/urandom of="$work/munge/munge.key" bs=1024 count=1 status=none
chmod 600 "$work/munge/munge.key"
munged --foreground --force --key-file="$work/munge/munge.key" --socket="$work/munge/socket" \
  --pid-file="$work/munge/pid" --log-file="$work/munge/log" --seed-file="$work/munge/seed" \
  >"$work/munged.out" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -S "$work/munge/socket" ] && break; sleep 0.1; done

cat > "$work/slurm.conf" <<CONF
ClusterName=veltrasomtest
SlurmctldHost=$host
SlurmUser=root
SlurmdUser=root
SlurmctldPort=16917
SlurmdPort=16918
AuthType=auth/munge
AuthInfo=socket=$work/munge/socket
CredType=cred/munge
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
NodeName=$host CPUs=$(nproc) State=UNKNOWN
PartitionName=local Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF=$work/slurm.conf
slurmctld -D -i -f "$SLURM_CONF" >"$work/slurmctld.out" 2>&1 &
pids+=($!)
slurmd -D -f "$SLURM_CONF" >"$work/slurmd.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do sinfo -h -o %T 2>/dev/null | grep -q idle && break; sleep 0.2; done
sinfo

# 1000 samples, two metrics, 20 simulations, .csv workbooks.
data=$work/data
mkdir -p "$data" "$work/here"
sed 's/^Number of simulations required,100,/Number of simulations required,20,/' \
  "$root/engine/run/testdata/normal-end/input/VELTRASOM_METSPEC.csv" > "$data/metspec.csv"
printf '2\nTaxa,0\nASPT,2\n' > "$data/ezero.csv"
printf 'Metric 1,Metric 2,Correlation\nTaxa,ASPT,0.4\n' > "$data/corr.csv"
awk 'BEGIN { n = 1000
  h = "Metric"; t = "Taxa"; a = "ASPT"
  for (k = 1; k <= n; k++) { h = h ",Site " k; t = t "," 10 + k % 15; a = a "," 4 + (k % 20) / 10 }
  print h; print t; print a }' > "$data/obs.csv"
awk 'BEGIN { n = 1000
  h = "1"; t = "Taxa"; a = "ASPT"
  for (k = 1; k <= n; k++) { h = h ",Site " k; t = t ",25"; a = a ",6." k % 3 }
  print h; print t; print a }' > "$data/eone.csv"
inputs=(--metspec "$data/metspec.csv" --obs "$data/obs.csv" --ezero "$data/ezero.csv"
        --eone "$data/eone.csv" --corr "$data/corr.csv")

# Prepared in a folder whose path holds a space, then moved: the job script
# runs from the folder it is submitted from.
prepared="$work/prepared pieces"
"$veltrasom" --batch --dir "$work/here" "${inputs[@]}" --out "$data/results.xlsx" --log "$data/run.log" \
  --prepare "$prepared" > "$work/prepare.out"
grep -qxF "Run them with: cd '$prepared' && sbatch run-pieces.sh" "$work/prepare.out"
mkdir "$work/moved here"
mv "$prepared" "$work/moved here/"
moved="$work/moved here/prepared pieces"
pieces=$(sed -n 's/^#SBATCH --array=1-//p' "$moved/run-pieces.sh")
(cd "$moved" && sbatch --wait run-pieces.sh)
grep -qx 'MONDRAKE_THREADS=1' "$moved/run-pieces.sh"
"$veltrasom" --batch --dir "$work/here" --merge "$moved" --out "$data/results.xlsx" --log "$data/run.log"
cp "$moved/VELTRASOM_OUT.csv" "$work/cluster.csv"
cp "$data/run.log" "$work/cluster.log"

# Submitted again after its success: every piece runs again from its kept
# inputs, and the merge gives the same results and log.
(cd "$moved" && sbatch --wait run-pieces.sh)
"$veltrasom" --batch --dir "$work/here" --merge "$moved" --out "$data/results.xlsx" --log "$data/run.log"
cmp "$work/cluster.csv" "$moved/VELTRASOM_OUT.csv"
cmp "$work/cluster.log" "$data/run.log"

"$veltrasom" --batch --dir "$work/here" "${inputs[@]}" --out "$data/results.xlsx" --log "$data/run.log" >/dev/null
cmp "$work/cluster.csv" "$work/here/VELTRASOM_OUT.csv"
grep '^Piece' "$work/cluster.log" > "$work/cluster.pieces"
grep '^Piece' "$data/run.log" | cmp - "$work/cluster.pieces"
echo "slurm-test: $pieces pieces through sbatch --array, from a moved folder with a space in its path and submitted twice, give the results of the run in process"

# A cancelled task: the merge names the files that hold the reason, Slurm's
# own output included.
cat > "$work/slow-engine.sh" <<'ENGINE'
#!/bin/sh
echo 1 > VELTRASOM.ERR
exec sleep 300
ENGINE
chmod 755 "$work/slow-engine.sh"
cancelled="$work/cancelled pieces"
"$veltrasom" --batch --dir "$work/here" "${inputs[@]}" --out "$data/results.xlsx" --log "$data/run.log" \
  --prepare "$cancelled" >/dev/null
job=$(cd "$cancelled" && sbatch --parsable --array=1 --export=ALL,MONDRAKE="$work/slow-engine.sh" run-pieces.sh)
for _ in $(seq 150); do [ -f "$cancelled/piece-1/VELTRASOM.ERR" ] && break; sleep 0.2; done
scancel "${job%%;*}"
for _ in $(seq 150); do [ -z "$(squeue -h -j "${job%%;*}" 2>/dev/null)" ] && break; sleep 0.2; done
for _ in $(seq 50); do grep -q CANCELLED "$cancelled/piece-1/slurm.out" 2>/dev/null && break; sleep 0.2; done
grep -q CANCELLED "$cancelled/piece-1/slurm.out"
status=0
"$veltrasom" --batch --dir "$work/here" --merge "$cancelled" --out "$data/results.xlsx" --log "$data/run.log" \
  2> "$work/merge.err" || status=$?
[ "$status" -eq 1 ]
printf 'veltrasom: the pieces could not be merged: Samples 1 to 250 (piece 1 of 4, %s) did not end normally: see %s and %s\n' \
  "$cancelled/piece-1" "$cancelled/piece-1/piece.log" "$cancelled/piece-1/slurm.out" |
  diff - "$work/merge.err"
echo "slurm-test: a cancelled task's merge names its slurm.out"
