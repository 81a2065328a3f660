#!/usr/bin/env bash
# Renders a sequence on a real single-node Slurm cluster as one array job of four shares, and
# checks the frames are bit for bit those of a single-process render of the same list.
# The cluster is the test's own: munge and the Slurm controller and node daemons run in the
# foreground as this script's children, from a temporary folder, each on a port it has bound
# itself (another one is tried when the port turns out taken). They are stopped at the end
# whatever happens; when the script itself is killed (ctest's timeout), `stop` does it, run as
# the test's cleanup fixture.
#
#   slurm-array.sh run RODAVEDA_RENDER STATE_FILE   the test; STATE_FILE names the cluster's folder
#   slurm-array.sh stop STATE_FILE                  stops a cluster left by a killed run
set -euo pipefail

skip=77

# Every process of the cluster in $1: the daemons name its folder on their command line, the
# job steps and tasks in their environment (SLURM_CONF).
cluster_processes() {
  local folder=$1 proc pid
  for proc in /proc/[0-9]*; do
    pid=${proc#/proc/}
    [[ $pid == "$$" || $pid == "$BASHPID" ]] && continue
    if { tr '\0' '\n' <"$proc/cmdline"; } 2>/dev/null | grep -qF -- "$folder/" ||
      { tr '\0' '\n' <"$proc/environ"; } 2>/dev/null | grep -qxF -- "SLURM_CONF=$folder/slurm.conf"; then
      echo "$pid"
    fi
  done
}

stop_cluster() {
  local folder=$1 pid i pids
  [[ -n $folder && -d $folder ]] || return 0
  pids=$(cluster_processes "$folder")
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
  for pid in $pids; do
    for i in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  rm -rf "$folder"
}

if [[ ${1:-} == stop ]]; then
  state_file=$2
  [[ -f $state_file ]] || exit 0
  folder=$(cat "$state_file")
  [[ $folder == /tmp/rodaveda-slurm-* ]] && stop_cluster "$folder"
  rm -f "$state_file"
  exit 0
fi
[[ ${1:-} == run ]] || { echo "usage: $0 run RODAVEDA_RENDER STATE_FILE | stop STATE_FILE" >&2; exit 2; }
render=$(realpath "$2")
state_file=$(realpath -m "$3")
if [[ $(id -u) -ne 0 ]]; then
  echo "SKIP: the Slurm daemons run as root here" >&2
  exit $skip
fi
for tool in munged slurmctld slurmd sbatch sinfo ss; do
  command -v "$tool" >/dev/null || { echo "missing $tool: install slurm-wlm, munge and iproute2 (tools/deps.sh)" >&2; exit 1; }
done

# A cluster an earlier run left when it was killed goes first.
bash "$0" stop "$state_file"
work=$(mktemp -d /tmp/rodaveda-slurm-XXXXXX)
chmod 755 "$work"
echo "$work" >"$state_file"
stop() {
  stop_cluster "$work"
  rm -f "$state_file"
}
trap stop EXIT
fail() {
  echo "FAIL: $*" >&2
  for log in "$work"/*.log "$work"/job-*.txt; do
    [[ -f $log ]] && { echo "---- $log" >&2; tail -n 30 "$log" >&2; }
  done
  exit 1
}

# Whether process $1 listens on TCP port $2; false as soon as the process is gone (it could not
# bind), or after ten seconds.
listens() {
  local pid=$1 port=$2 i
  for i in $(seq 100); do
    ss -Hltnp "sport = :$port" 2>/dev/null | grep -q "pid=$pid," && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# ---- munge, with a key of its own ----
mkdir -p "$work/munge"
chmod 700 "$work/munge"
head -c 1024 /dev/urandom >"$work/munge/munge.key"
chmod 400 "$work/munge/munge.key"
munged --foreground --force --key-file="$work/munge/munge.key" --socket="$work/munge/socket" \
  --pid-file="$work/munged.pid" --log-file="$work/munged.log" --seed-file="$work/munge/seed" >>"$work/munged-console.log" 2>&1 &
munged_pid=$!
for i in $(seq 100); do [[ -S $work/munge/socket ]] && break; kill -0 $munged_pid 2>/dev/null || break; sleep 0.1; done
[[ -S $work/munge/socket ]] || fail "munged did not start"

# ---- the cluster: one controller, one node, one partition ----
host=$(hostname -s)
mkdir -p "$work/state" "$work/spool" "$work/frames" "$work/reference"
export SLURM_CONF="$work/slurm.conf"
# Each daemon binds its own port: a port found taken (the daemon exits) means another try with
# other ports, with no window between looking and binding.
started=false
for attempt in $(seq 8); do
  ctld_port=$((20000 + RANDOM % 40000))
  slurmd_port=$((20000 + RANDOM % 40000))
  [[ $ctld_port -ne $slurmd_port ]] || continue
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
  slurmctld -D -i -f "$SLURM_CONF" >>"$work/slurmctld-console.log" 2>&1 &
  ctld_pid=$!
  if listens $ctld_pid "$ctld_port"; then
    slurmd -D -f "$SLURM_CONF" >>"$work/slurmd-console.log" 2>&1 &
    slurmd_pid=$!
    if listens $slurmd_pid "$slurmd_port"; then
      started=true
      break
    fi
    kill $slurmd_pid 2>/dev/null || true
    wait $slurmd_pid 2>/dev/null || true
  fi
  kill $ctld_pid 2>/dev/null || true
  wait $ctld_pid 2>/dev/null || true
  echo "ports $ctld_port and $slurmd_port: a daemon could not bind its port; trying others"
  rm -rf "$work/state"/* "$work/spool"/*
done
$started || fail "the Slurm daemons did not start"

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
