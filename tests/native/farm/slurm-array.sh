#!/usr/bin/env bash
# Renders a sequence on a real single-node Slurm cluster as one array job of four shares, and
# checks the frames are bit for bit those of a single-process render of the same list.
# The cluster is the test's own: munge and the Slurm controller and node daemons run from a
# temporary folder on free ports and are stopped at the end, whatever happens.
#
#   slurm-array.sh RODAVEDA_RENDER
set -euo pipefail

render=$(realpath "$1")
skip=77
if [[ $(id -u) -ne 0 ]]; then
  echo "SKIP: the Slurm daemons run as root here" >&2
  exit $skip
fi
for tool in munged slurmctld slurmd sbatch sinfo; do
  command -v "$tool" >/dev/null || { echo "missing $tool: install slurm-wlm and munge (tools/deps.sh)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/rodaveda-slurm-XXXXXX)
chmod 755 "$work"
stop() {
  # Each pid is read once, before any daemon is asked to stop: a daemon removes its pid file as
  # it exits, so reading it again afterwards would race with that.
  local pidfile pid i pids=()
  for pidfile in "$work/slurmd.pid" "$work/slurmctld.pid" "$work/munged.pid"; do
    pid=$(cat "$pidfile" 2>/dev/null) || continue
    [[ -n $pid ]] && pids+=("$pid")
  done
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  # Wait for each to be gone before its folder goes.
  for pid in "${pids[@]}"; do
    for i in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap stop EXIT
fail() {
  echo "FAIL: $*" >&2
  for log in "$work"/*.log "$work"/job-*.txt; do
    [[ -f $log ]] && { echo "---- $log" >&2; tail -n 30 "$log" >&2; }
  done
  exit 1
}

# A port nothing listens on.
free_port() {
  local port
  while true; do
    port=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return
    fi
  done
}

# ---- munge, with a key of its own ----
mkdir -p "$work/munge"
chmod 700 "$work/munge"
head -c 1024 /dev/urandom >"$work/munge/munge.key"
chmod 400 "$work/munge/munge.key"
munged --force --key-file="$work/munge/munge.key" --socket="$work/munge/socket" \
  --pid-file="$work/munged.pid" --log-file="$work/munged.log" --seed-file="$work/munge/seed" ||
  fail "munged did not start"

# ---- the cluster: one controller, one node, one partition ----
host=$(hostname -s)
ctld_port=$(free_port)
slurmd_port=$(free_port)
mkdir -p "$work/state" "$work/spool" "$work/frames" "$work/reference"
cat >"$work/slurm.conf" <<CONF
ClusterName=rodaveda
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$work/munge/socket
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/backfill
ReturnToService=2
MpiDefault=none
SlurmdParameters=config_overrides
NodeName=$host NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=render Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF="$work/slurm.conf"
slurmctld -i -f "$SLURM_CONF" || fail "slurmctld did not start"
slurmd -f "$SLURM_CONF" || fail "slurmd did not start"

for i in $(seq 120); do
  state=$(sinfo -h -n "$host" -o %t 2>/dev/null || true)
  [[ $state == idle ]] && break
  sleep 0.5
done
[[ $state == idle ]] || fail "the node did not come up (state \"$state\")"

# ---- one array job, four shares, as a farm would run it ----
frames="0-11,20-26x3,-3--1"
common=(--size 96x54 --frames "$frames" --fps 24 --set "Rodaveda Geometry=Ellipse" --set "Rodaveda Speed=0.75"
  --set "Start Color=#ff8800" --set "End Color=#0033ff" --threads 1)
cat >"$work/job.sh" <<JOB
#!/usr/bin/env bash
exec "$render" ${common[*]@Q} --shard "\$SLURM_ARRAY_TASK_ID/4" --progress plain -o "$work/frames/f.####.png"
JOB
chmod 755 "$work/job.sh"
start=$SECONDS
timeout 240 sbatch --wait --parsable --array=0-3 --cpus-per-task=1 --output="$work/job-%a.txt" \
  --chdir="$work" "$work/job.sh" >"$work/jobid" || fail "the array job failed"
echo "array job $(cat "$work/jobid") finished in $((SECONDS - start)) s"

# ---- the same list in one process ----
"$render" "${common[@]}" -q -o "$work/reference/f.####.png" || fail "the reference render failed"
expected=$(ls "$work/reference" | wc -l)
[[ $expected -eq 18 ]] || fail "the reference has $expected frames, not 18"
actual=$(ls -A "$work/frames" | wc -l)
[[ $actual -eq $expected ]] || fail "the shares wrote $actual files, not $expected"
for f in "$work/reference"/*; do
  cmp -s "$f" "$work/frames/$(basename "$f")" || fail "$(basename "$f") differs from the single-process render"
done
# Every share rendered its own frames: each log names 4 or 5 frames, 18 in all.
lines=$(cat "$work"/job-*.txt | grep -c '^frame ')
[[ $lines -eq 18 ]] || fail "the shares' logs name $lines frames, not 18"
echo "PASS: 18 frames in 4 shares, identical to a single-process render"
