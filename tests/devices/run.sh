#!/usr/bin/env bash
# make test-devices: boots the installed Debian kernel in a QEMU guest over this machine's root
# filesystem (read-only), plugs a USB gadget with a video and a sound function into the guest's
# own USB stack (usbip-vudc exported to vhci_hcd on the guest's loopback), and runs the device
# test program there against uvcvideo and snd-usb-audio. The guest writes its results into the
# run folder, which is the only writable share.
# usage: run.sh <build folder>        env: DEVICES_TIMEOUT_S (whole guest), DEVICES_CPUS,
#   DEVICES_SCRIPT (another guest script instead of guest-test.sh, for trying things by hand)
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:?usage: run.sh <build folder>}" && pwd)
RUN=$BUILD/devices-run
mkdir -p "$RUN"
rm -rf "$RUN/out"
mkdir -p "$RUN/out"

# The newest installed kernel that can also build modules.
KVER=
for image in /boot/vmlinuz-*; do
  v=${image#/boot/vmlinuz-}
  [ -d "/lib/modules/$v/build" ] && KVER=$(printf '%s\n%s\n' "$KVER" "$v" | sed '/^$/d' | sort -V | tail -1)
done
if [ -z "$KVER" ]; then
  echo "test-devices: no /boot/vmlinuz-* with a matching /lib/modules/*/build (scripts/install-deps.sh --devices)" >&2
  exit 1
fi
echo "test-devices: kernel $KVER"

bash "$HERE/build-guest-parts.sh" "$KVER" "$RUN"


timeout_s=${DEVICES_TIMEOUT_S:-720}
cpus=${DEVICES_CPUS:-4}
start=$SECONDS
set +e
# TCG: KVM does not boot this kernel on these machines. -no-reboot with the guest's power-off
# ends qemu; the time limit ends a guest that hangs.
timeout --kill-after=10 "$timeout_s" qemu-system-x86_64 \
  -accel tcg,thread=multi,tb-size=512 -cpu max -m 3072 -smp "$cpus" \
  -kernel "/boot/vmlinuz-$KVER" -initrd "$RUN/initramfs-$KVER.cpio.gz" \
  -append "console=ttyS0 root=hostroot ro init=$HERE/guest-init.sh devrun=$RUN devsrc=$HERE devbuild=$BUILD devscript=${DEVICES_SCRIPT:-$HERE/guest-test.sh} panic=-1 loglevel=4 sysrq_always_enabled=1" \
  -fsdev local,id=hostroot,path=/,security_model=none,readonly=on,multidevs=remap \
  -device virtio-9p-pci,fsdev=hostroot,mount_tag=hostroot \
  -fsdev local,id=results,path="$RUN",security_model=none,multidevs=remap \
  -device virtio-9p-pci,fsdev=results,mount_tag=results \
  -nic none -display none -monitor none -serial "file:$RUN/console.log" -no-reboot </dev/null
qrc=$?
set -e
echo "test-devices: guest ran $((SECONDS - start)) s (qemu rc $qrc)"

if [ ! -f "$RUN/out/guest.rc" ]; then
  if [ $qrc = 124 ] || [ $qrc = 137 ]; then
    echo "test-devices: the guest did not finish within ${timeout_s} s; its console:"
  else
    echo "test-devices: the guest ended without results; its console:"
  fi
  cat "$RUN/console.log"
  [ -f "$RUN/out/guest.log" ] && { echo "--- guest log"; cat "$RUN/out/guest.log"; }
  exit 1
fi
cat "$RUN/out/guest.log"
rc=$(cat "$RUN/out/guest.rc")
if [ "$rc" != 0 ]; then
  echo "test-devices: FAILED (guest rc $rc); console and logs in $RUN"
  tail -40 "$RUN/console.log"
  exit 1
fi
echo "test-devices: passed"
