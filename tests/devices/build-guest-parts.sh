#!/usr/bin/env bash
# The parts the guest needs that are not on this machine already, made once per kernel in the
# run folder: usbip-vudc with isochronous transfers, the gadget's picture feeder and its JPEG
# pictures, its tone player, and the initramfs that mounts this machine's root over 9p.
# usage: build-guest-parts.sh <kernel version> <run folder>
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
KVER=$1
mkdir -p "$2"
RUN=$(cd "$2" && pwd)

# usbip-vudc: the kernel's own sources (the linux-source package) with the patch.
MOD=$RUN/vudc-$KVER
if [ ! -f "$MOD/usbip-vudc.ko" ] || [ "$HERE/vudc/isochronous.patch" -nt "$MOD/usbip-vudc.ko" ]; then
  src=$(ls /usr/src/linux-source-*.tar.xz 2>/dev/null | sort -V | tail -1)
  [ -n "$src" ] || { echo "test-devices: no /usr/src/linux-source-*.tar.xz (scripts/install-deps.sh --devices)" >&2; exit 1; }
  rm -rf "$MOD" && mkdir -p "$MOD"
  top=$(basename "$src" .tar.xz)
  tar -xJf "$src" -C "$MOD" --strip-components=4 \
    "$top/drivers/usb/usbip/usbip_common.h" $(for f in vudc.h vudc_dev.c vudc_sysfs.c vudc_tx.c vudc_rx.c vudc_transfer.c vudc_main.c; do echo "$top/drivers/usb/usbip/$f"; done)
  patch -s -d "$MOD" -p1 < "$HERE/vudc/isochronous.patch"
  cp "$HERE/vudc/Kbuild" "$MOD/Kbuild"
  make -s -C "/lib/modules/$KVER/build" M="$MOD" modules > "$MOD/build.log" 2>&1 \
    || { cat "$MOD/build.log"; echo "test-devices: usbip-vudc did not build" >&2; exit 1; }
  echo "test-devices: built $MOD/usbip-vudc.ko"
fi

if [ ! -x "$RUN/uvc-feeder" ] || [ "$HERE/uvc-feeder.c" -nt "$RUN/uvc-feeder" ]; then
  cc -O2 -Wall -o "$RUN/uvc-feeder" "$HERE/uvc-feeder.c"
fi
if [ ! -x "$RUN/tone-player" ] || [ "$HERE/tone-player.c" -nt "$RUN/tone-player" ]; then
  cc -O2 -Wall -o "$RUN/tone-player" "$HERE/tone-player.c" -lasound -lm
fi

# Eight distinct pictures per size: the moving test pattern, so that a stuck picture shows.
if [ ! -f "$RUN/frames/720-007.jpg" ]; then
  mkdir -p "$RUN/frames"
  for size in 1920x1080:1080 1280x720:720; do
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=${size%:*}:rate=8" -frames:v 8 -start_number 0 \
      -q:v 5 -pix_fmt yuvj422p "$RUN/frames/${size#*:}-%03d.jpg"
  done
fi

INITRD=$RUN/initramfs-$KVER.cpio.gz
if [ ! -f "$INITRD" ] || [ "$HERE/initramfs-init.sh" -nt "$INITRD" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/bin" "$work/dev" "$work/proc" "$work/sys" "$work/newroot" "$work/mods"
  cp /bin/busybox "$work/bin/busybox"
  for a in sh mount umount insmod switch_root mkdir cat echo sleep; do ln -s busybox "$work/bin/$a"; done
  for m in virtio_pci 9pnet_virtio 9p; do modprobe -S "$KVER" --show-depends "$m"; done \
    | awk '$1 == "insmod" && !seen[$2]++ { print $2 }' > "$work/list"
  : > "$work/mods/order"
  while read -r m; do cp "$m" "$work/mods/"; basename "$m" >> "$work/mods/order"; done < "$work/list"
  cp "$HERE/initramfs-init.sh" "$work/init"
  chmod +x "$work/init"
  (cd "$work" && find . | cpio -o -H newc --quiet | gzip -1) > "$INITRD"
  echo "test-devices: made $INITRD"
fi
