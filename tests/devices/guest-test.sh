# Runs in the guest (from guest-init.sh): the gadget plugged in, a sound and a display server,
# then the device test program. Its exit code is the run's result.
. "$DEVSRC/gadget.sh"
OUT=$DEVRUN/out
ip link set lo up
gadget_modules || { echo "guest: modules did not load"; exit 2; }
gadget_new dongle 0x0104 "USB Video" "0001" && gadget_video dongle && gadget_sound dongle && gadget_bind dongle 0 \
  || { echo "guest: gadget not made"; exit 2; }
GV=$(gadget_video_node 0) || { echo "guest: no gadget picture node"; exit 2; }
"$DEVRUN/uvc-feeder" -d "$GV" -a "$DEVRUN/frames/1080-%03d.jpg" -b "$DEVRUN/frames/720-%03d.jpg" > "$OUT/feeder.log" 2>&1 &
usbipd --device -D
sleep 1
plug 0 || { echo "guest: attach failed"; exit 2; }
for i in $(seq 30); do grep -q USB-Audio /proc/asound/cards && ls /sys/class/video4linux | grep -q . && break; sleep 1; done
echo "--- v4l2"; v4l2-ctl --list-devices
echo "--- cards"; cat /proc/asound/cards
echo "--- pcm"; cat /proc/asound/pcm
for d in /sys/bus/usb/devices/*; do [ -f "$d/product" ] && echo "usb $(basename "$d"): $(cat "$d/product")"; done
for v in /sys/class/video4linux/video*; do echo "$v -> $(readlink -f "$v/device")"; done
for c in /sys/class/sound/card*; do echo "$c -> $(readlink -f "$c/device")"; done
timeout 60 ffmpeg -hide_banner -nostdin -loglevel error -f v4l2 -input_format mjpeg -video_size 1280x720 -framerate 60 -i /dev/video1 -frames:v 10 -f null - ; echo "ffmpeg rc=$?"
exit 0
