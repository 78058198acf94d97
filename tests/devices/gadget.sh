# Sourced by guest-test.sh: USB gadgets made through configfs on the patched usbip-vudc, and
# plugging them into the guest's own vhci_hcd through usbip on the loopback interface.
G=/sys/kernel/config/usb_gadget

gadget_modules() {
  modprobe configfs
  mountpoint -q /sys/kernel/config || mount -t configfs none /sys/kernel/config
  # The module is loaded by path: modprobe would not find it, so its dependencies come first.
  modprobe usbcore && modprobe usbip-core && modprobe udc-core || return 1
  insmod "$DEVRUN/vudc-$(uname -r)/usbip-vudc.ko" num=2 || return 1
  modprobe libcomposite && modprobe usb_f_uvc && modprobe usb_f_uac2 || return 1
  # No udev in the guest: the host side's drivers are loaded by hand.
  modprobe vhci-hcd && modprobe uvcvideo && modprobe snd-usb-audio
}

# gadget_new <name> <product id> <product string> <serial>
gadget_new() {
  mkdir "$G/$1" && cd "$G/$1" || return 1
  echo 0x1d6b > idVendor; echo "$2" > idProduct; echo 0x0100 > bcdDevice; echo 0x0200 > bcdUSB
  # Interface association descriptors, as a composite video device has them.
  echo 0xEF > bDeviceClass; echo 0x02 > bDeviceSubClass; echo 0x01 > bDeviceProtocol
  mkdir strings/0x409
  echo "Zevrin device tests" > strings/0x409/manufacturer
  echo "$3" > strings/0x409/product
  echo "$4" > strings/0x409/serialnumber
  mkdir -p configs/c.1/strings/0x409
  echo "capture" > configs/c.1/strings/0x409/configuration
  echo 500 > configs/c.1/MaxPower
  cd /
}

# gadget_video <name>: MJPEG 1920x1080 at 30 and 1280x720 at 60 (the feeder's frame 1 and 2).
gadget_video() {
  F=$G/$1/functions/uvc.0
  mkdir "$F" || return 1
  mkdir -p "$F/control/header/h"
  ln -s "$F/control/header/h" "$F/control/class/fs/h"
  ln -s "$F/control/header/h" "$F/control/class/ss/h"
  for mode in 1080p:1920:1080:333333 720p:1280:720:166666; do
    IFS=: read -r dir w h interval <<MODE
$mode
MODE
    d=$F/streaming/mjpeg/m/$dir
    mkdir -p "$d"
    echo "$w" > "$d/wWidth"; echo "$h" > "$d/wHeight"
    echo $((w * h * 2)) > "$d/dwMaxVideoFrameBufferSize"
    echo $((w * h * 16)) > "$d/dwMinBitRate"; echo $((w * h * 16 * 60)) > "$d/dwMaxBitRate"
    echo "$interval" > "$d/dwDefaultFrameInterval"; echo "$interval" > "$d/dwFrameInterval"
  done
  mkdir -p "$F/streaming/header/h"
  ln -s "$F/streaming/mjpeg/m" "$F/streaming/header/h/m"
  for s in fs hs ss; do ln -s "$F/streaming/header/h" "$F/streaming/class/$s/h"; done
  echo 1024 > "$F/streaming_maxpacket"
  [ -e "$F/function_name" ] && printf %s "USB Video" > "$F/function_name"
  ln -s "$F" "$G/$1/configs/c.1/"
}

# gadget_sound <name>: 48 kHz stereo 16-bit towards the USB host, nothing back.
gadget_sound() {
  F=$G/$1/functions/uac2.0
  mkdir "$F" || return 1
  echo 3 > "$F/p_chmask"; echo 48000 > "$F/p_srate"; echo 2 > "$F/p_ssize"
  echo 0 > "$F/c_chmask"
  ln -s "$F" "$G/$1/configs/c.1/"
}

# gadget_bind <name> <udc index>
gadget_bind() { echo "usbip-vudc.$2" > "$G/$1/UDC"; }

# The gadget side's picture output node of udc index $1.
gadget_video_node() {
  for v in /sys/class/video4linux/video*; do
    [ -e "$v/device" ] || continue
    case "$(readlink -f "$v/device")" in */usbip-vudc.$1/*) echo "/dev/$(basename "$v")"; return 0;; esac
  done
  return 1
}

# plug <udc index> / unplug (every port in use). The flag file tells keep_plugged that the
# device is out on purpose.
# After a detach usbipd takes a moment to offer the device again: plug tries for 20 s.
plug() {
  for i in $(seq 20); do
    usbip attach -r 127.0.0.1 -d "usbip-vudc.$1" 2>/dev/null && { rm -f "$DEVRUN/out/unplugged"; return 0; }
    sleep 1
  done
  usbip attach -r 127.0.0.1 -d "usbip-vudc.$1" && rm -f "$DEVRUN/out/unplugged"
}

unplug() {
  touch "$DEVRUN/out/unplugged"
  for p in $(plugged_ports); do usbip detach -p "$p" || return 1; done
}
plugged_ports() { usbip port 2>/dev/null | sed -n 's/^Port \([0-9]*\): <Port in Use>.*/\1/p'; }
# unplug_one <udc index>: only the device of that gadget (its port's line names its bus id).
unplug_one() {
  p=$(usbip port 2>/dev/null | awk -v id="/usbip-vudc.$1" '/^Port [0-9]+:/ { port = $2 + 0 } index($0, id) { print port; exit }')
  [ -n "$p" ] && usbip detach -p "$p"
}
# The host side's picture nodes (capture and metadata) of the plugged devices.
host_video_nodes() {
  for v in /sys/class/video4linux/video*; do
    case "$(readlink -f "$v/device")" in */vhci_hcd*) basename "$v";; esac
  done
}

# vhci_hcd sometimes drops the device when a stream stops (a reply for a request it has
# already given up: "cannot find a urb of seqnum"). A real cable does not do that; this puts
# the device back, unless it was unplugged on purpose. Runs until killed.
keep_plugged() {
  while sleep 1; do
    [ -e "$DEVRUN/out/unplugged" ] && continue
    [ -n "$(plugged_ports)" ] && continue
    echo "keep_plugged: the device was dropped ($(dmesg | grep -c 'cannot find a urb of seqnum') seqnum errors so far); attaching again"
    # usbipd takes the device back once the old connection is closed.
    for i in $(seq 20); do usbip attach -r 127.0.0.1 -d usbip-vudc.0 2>/dev/null && break; sleep 1; done
  done
}

# What the two ends of the dongle's sound are doing, twice a second apart: the host side's
# capture (its USB stream and its ALSA state) and the gadget side's playback.
sound_state() {
  for i in 1 2; do
    for f in /proc/asound/Video/stream0 /proc/asound/Video/pcm0c/sub0/hw_params /proc/asound/Video/pcm0c/sub0/status /proc/asound/UAC2Gadget/pcm0p/sub0/status; do
      echo "== $f at $(cut -d' ' -f1 /proc/uptime) s"; cat "$f" 2>&1
    done
    [ $i = 1 ] && sleep 1
  done
}
