#!/bin/sh
# PID 1 of the device tests' guest: runs guest-test.sh (or devscript=) with its output in the run folder's
# out/guest.log and its exit code in out/guest.rc, then powers the guest off.
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/tmp TERM=dumb
for a in $(cat /proc/cmdline); do case $a in
  devrun=*) export DEVRUN=${a#devrun=};; devsrc=*) export DEVSRC=${a#devsrc=};; devbuild=*) export DEVBUILD=${a#devbuild=};;
  devscript=*) SCRIPT=${a#devscript=};; esac; done
echo "guest-init: up after $(cut -d' ' -f1 /proc/uptime) s, kernel $(uname -r)"
sh "$SCRIPT" > "$DEVRUN/out/guest.log" 2>&1
rc=$?
dmesg > "$DEVRUN/out/dmesg.log"
echo $rc > "$DEVRUN/out/guest.rc"
echo "guest-init: rc=$rc, powering off at $(cut -d' ' -f1 /proc/uptime) s"
sync
echo o > /proc/sysrq-trigger
# PID 1 must not end before the power-off does (a loaded host can take a while).
while :; do sleep 60; done
