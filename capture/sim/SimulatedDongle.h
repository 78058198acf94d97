// A simulated capture dongle for tests and the demo: a back end that lists "USB Video" and
// "USB Digital Audio" and opens them as a real FFmpeg input of MJPEG pictures and 16-bit stereo
// 48 kHz sound, paced in real time (a sound packet comes once its last sample is in). Control
// functions are callable from any thread.
#pragma once

#include <cstdint>

namespace sim {

// Installs the simulated back end process-wide, plugged in.
void install();
// false: reads of open inputs fail like a pulled cable and the listing finds nothing;
// true: plugged back (new opens work again).
void setPlugged(bool plugged);
// The listing finds nothing although plugged.
void setListingEmpty(bool empty);
// true: open inputs stop sending anything, as a stalled USB link does, without failing or
// closing; false: they send again.
void setStalled(bool stalled);
// true: open inputs stop sending pictures while their sound goes on, as a console that
// renegotiates its HDMI link does; false: the pictures come again.
void setPictureStalled(bool stalled);
// true: inputs opened from now on have no sound stream, as when the sound device cannot be
// opened.
void setSoundMissing(bool missing);
// Every n-th picture is a damaged JPEG; 0 = never.
void setDamagedEvery(int n);
// Deliver pictures of this size whatever is asked; 0,0 = as asked. Read when an input opens.
void setPictureSizeOverride(int width, int height);

// The device time (ms from its first packet) from which the newest input had handed over a
// picture and a sound packet on time; -1 while either is still to come. A reader's clocks can
// settle on its packets from then on only: a busy machine may make every packet late.
int64_t promptSinceMs();

// The demo's signals for trying a stall and an unplug by hand (zevrin-demo only; a no-op
// where the platform has no such signals): SIGUSR1 starts a stall of the picture and the next
// one ends it (the sound goes on); SIGUSR2 pulls the dongle out and the next one plugs it back.
// Each change is written to the standard error. Call once, before the window.
void installDemoSignals();

// Picture rate the dongle delivers for a request: 1920x1080 never goes above 30, others 60.
int deliveredFps(int width, int height, int requestedFps);

} // namespace sim
