# Runs in the guest (from guest-init.sh): the gadget plugged in, its picture feeder and its
# tone, then the device test program under the project's test environment (own X server, own
# sound server). The program's exit code is the run's result.
. "$DEVSRC/gadget.sh"
OUT=$DEVRUN/out
SRC=$(cd "$DEVSRC/../.." && pwd)
ip link set lo up
gadget_modules || { echo "guest: modules did not load"; exit 2; }
gadget_new dongle 0x0104 "USB Video" "0001" && gadget_video dongle && gadget_sound dongle && gadget_bind dongle 0 \
  || { echo "guest: gadget not made"; exit 2; }
GV=$(gadget_video_node 0) || { echo "guest: no gadget picture node"; exit 2; }
"$DEVRUN/uvc-feeder" -d "$GV" -a "$DEVRUN/frames/1080-%03d.jpg" -b "$DEVRUN/frames/720-%03d.jpg" > "$OUT/feeder.log" 2>&1 &
export DEVICES_FEEDER_PID=$!
# A second dongle of the same make (udc 1), plugged only by the test that needs two. Made
# after the first, so that the tone's card UAC2Gadget is the first dongle's.
gadget_new dongle2 0x0104 "USB Video" "0002" && gadget_video dongle2 && gadget_sound dongle2 && gadget_bind dongle2 1 \
  || { echo "guest: second gadget not made"; exit 2; }
GV2=$(gadget_video_node 1) || { echo "guest: no second gadget picture node"; exit 2; }
"$DEVRUN/uvc-feeder" -d "$GV2" -a "$DEVRUN/frames/1080-%03d.jpg" -b "$DEVRUN/frames/720-%03d.jpg" > "$OUT/feeder2.log" 2>&1 &
FEEDER2=$!
usbipd --device -D
for i in $(seq 10); do plug 0 2>/dev/null && break; sleep 1; done
for i in $(seq 30); do grep -q USB-Audio /proc/asound/cards && [ "$(host_video_nodes | wc -l)" -ge 2 ] && break; sleep 1; done
echo "--- what the drivers made of the dongle"
v4l2-ctl --list-devices
cat /proc/asound/cards
keep_plugged > "$OUT/keep-plugged.log" 2>&1 &
KEEPER=$!
# The gadget's sound: a 1 kHz tone for as long as the run lasts, kept up through the host
# side's pauses by the player itself (tone-player.c).
"$DEVRUN/tone-player" hw:CARD=UAC2Gadget,DEV=0 > "$OUT/tone.log" 2>&1 &
TONE=$!

# The sound path without the application: what the host side's card records.
timeout 30 ffmpeg -nostdin -loglevel error -f alsa -sample_rate 48000 -channels 2 -i hw:CARD=Video,DEV=0 -t 3 -y /tmp/check.wav
echo "guest: the card records: $(ffmpeg -nostdin -i /tmp/check.wav -af 'bandpass=f=1000:width_type=q:w=5,astats=metadata=0' -f null - 2>&1 | grep -m1 'RMS level dB' | sed 's/.*: //') dB RMS at 1 kHz"

export DEVICES_GADGET=$DEVSRC/gadget.sh
export DEVICES_OUT=$OUT
# The guest's own time limit bounds the run. QtTest's 5 min per function is too short for a
# recording whose encoder works through its backlog on a loaded host, and its stack dump of a
# failed function runs gdb over hundreds of threads, which takes minutes here: the guest's
# time limit would end the run before the failure is even printed.
export QTEST_FUNCTION_TIMEOUT=900000 QTEST_DISABLE_STACK_DUMP=1
export ZEVRIN_TEST_PULSE_ARGS="--realtime=no --high-priority=no --no-cpu-limit"
bash "$SRC/scripts/with-test-env.sh" sh -c '"$@"; rc=$?; cp "$ZEVRIN_TEST_RUN_DIR/pulse.log" "$DEVICES_OUT/"; exit $rc' sh \
  "$DEVBUILD/tst_usbdongle" -o "$OUT/tst_usbdongle.txt,txt" -o -,txt
rc=$?
kill $KEEPER $TONE $FEEDER2 2>/dev/null
echo "--- keep_plugged"; cat "$OUT/keep-plugged.log"
echo "--- feeder"; tail -5 "$OUT/feeder.log"
echo "--- tone player"; tail -20 "$OUT/tone.log"
echo "guest: seqnum errors in this run: $(dmesg | grep -c 'cannot find a urb of seqnum')"
exit $rc
