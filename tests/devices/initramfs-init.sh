#!/bin/sh
# /init of the device tests' initramfs: this machine's root over 9p read-only, the run folder
# (devrun=) mounted writable at the same path, then the init= program on the new root.
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
for m in $(cat /mods/order); do insmod /mods/$m || echo "initramfs: insmod $m failed"; done
INIT=/sbin/init RUN= SRC=
for a in $(cat /proc/cmdline); do case $a in init=*) INIT=${a#init=};; devrun=*) RUN=${a#devrun=};; devsrc=*) SRC=${a#devsrc=};; esac; done
mount -t 9p -o ro,trans=virtio,version=9p2000.L,msize=262144 hostroot /newroot || { echo "initramfs: root mount failed"; sh; }
mount -t proc proc /newroot/proc
mount -t sysfs sys /newroot/sys
mount -t devtmpfs dev /newroot/dev
mkdir -p /newroot/dev/pts /newroot/dev/shm
mount -t devpts devpts /newroot/dev/pts
mount -t tmpfs shm /newroot/dev/shm
# A checkout under /tmp (a fresh clone often is) would be hidden by the guest's own /tmp: the
# repository (two levels above devsrc) is bound back in from the shared root.
TOP=${SRC%/*/*}
case $TOP in /tmp/?*) mkdir -p /hosttmp && mount -o bind /newroot/tmp /hosttmp;; esac
mount -t tmpfs tmp /newroot/tmp
case $TOP in /tmp/?*) mkdir -p "/newroot$TOP" && mount -o bind "/hosttmp${TOP#/tmp}" "/newroot$TOP" || echo "initramfs: $TOP not bound";; esac
mount -t tmpfs run /newroot/run
mkdir -p "/newroot$RUN" 2>/dev/null  # a run folder under /tmp or /run lives on the tmpfs just made
mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 results "/newroot$RUN" || echo "initramfs: results share not mounted"
umount /proc /sys /dev 2>/dev/null
exec switch_root /newroot $INIT
