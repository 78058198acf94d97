// tone-player: the gadget side's sound, a 1 kHz tone (48 kHz stereo, 16-bit) on the gadget's
// sound card for as long as it runs, in one process that never gives up.
// The gadget's card only moves while the USB host streams. A blocking write fails with EIO
// once the card has not moved for 10 s (between the host's sessions), and a player started
// again takes seconds in the emulated guest, so the first seconds of the next session were
// silent. This one writes without blocking and waits on the card with a short time-out, so a
// host that pauses just leaves the buffer full of tone; any error prepares the card again,
// or opens it again, at once.
// usage: tone-player <ALSA pcm> (hw:CARD=UAC2Gadget,DEV=0)
#include <alsa/asoundlib.h>
#include <math.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#define RATE 48000
#define CHANNELS 2
#define CHUNK 480 // 10 ms

static double uptime(void)
{
	struct timespec t;
	clock_gettime(CLOCK_BOOTTIME, &t);
	return t.tv_sec + t.tv_nsec / 1e9;
}

static snd_pcm_t *open_card(const char *name)
{
	snd_pcm_t *pcm;
	snd_pcm_hw_params_t *hw;
	snd_pcm_sw_params_t *sw;
	unsigned rate = RATE, bufferUs = 200000, periodUs = 10000;
	snd_pcm_uframes_t period;
	int err;
	if ((err = snd_pcm_open(&pcm, name, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK)) < 0) {
		printf("tone: snd_pcm_open %s: %s (%d) at %.2f s\n", name, snd_strerror(err), err, uptime());
		return NULL;
	}
	snd_pcm_hw_params_alloca(&hw);
	snd_pcm_sw_params_alloca(&sw);
	if ((err = snd_pcm_hw_params_any(pcm, hw)) < 0 ||
	    (err = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
	    (err = snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE)) < 0 ||
	    (err = snd_pcm_hw_params_set_channels(pcm, hw, CHANNELS)) < 0 ||
	    (err = snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, NULL)) < 0 ||
	    (err = snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &bufferUs, NULL)) < 0 ||
	    (err = snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodUs, NULL)) < 0 ||
	    (err = snd_pcm_hw_params(pcm, hw)) < 0) {
		printf("tone: snd_pcm_hw_params: %s (%d)\n", snd_strerror(err), err);
		snd_pcm_close(pcm);
		return NULL;
	}
	snd_pcm_hw_params_get_period_size(hw, &period, NULL);
	// Started by the first period written, woken for every period of room.
	if ((err = snd_pcm_sw_params_current(pcm, sw)) < 0 ||
	    (err = snd_pcm_sw_params_set_start_threshold(pcm, sw, period)) < 0 ||
	    (err = snd_pcm_sw_params_set_avail_min(pcm, sw, period)) < 0 ||
	    (err = snd_pcm_sw_params(pcm, sw)) < 0) {
		printf("tone: snd_pcm_sw_params: %s (%d)\n", snd_strerror(err), err);
		snd_pcm_close(pcm);
		return NULL;
	}
	printf("tone: %s open at %.2f s (%u Hz, %u us buffer)\n", name, uptime(), rate, bufferUs);
	return pcm;
}

int main(int argc, char **argv)
{
	if (argc != 2) {
		fprintf(stderr, "usage: tone-player <ALSA pcm>\n");
		return 2;
	}
	setvbuf(stdout, NULL, _IOLBF, 0);
	int16_t chunk[CHUNK * CHANNELS];
	double phase = 0;
	int filled = 0, done = 0, errors = 0;
	snd_pcm_t *pcm = NULL;
	for (;;) {
		if (!pcm) {
			pcm = open_card(argv[1]);
			if (!pcm) {
				usleep(100000);
				continue;
			}
		}
		if (done == filled) {
			for (int i = 0; i < CHUNK; i++) {
				const int16_t v = (int16_t)(4096 * sin(phase)); // an eighth of full scale
				phase += 2 * M_PI * 1000 / RATE;
				if (phase > 2 * M_PI)
					phase -= 2 * M_PI;
				chunk[2 * i] = chunk[2 * i + 1] = v;
			}
			filled = CHUNK;
			done = 0;
		}
		snd_pcm_sframes_t n = snd_pcm_writei(pcm, chunk + 2 * done, filled - done);
		if (n >= 0) {
			done += (int)n;
			continue;
		}
		if (n == -EAGAIN) {
			// Full: the host is not streaming, or slower than real time. Wait for room.
			const int w = snd_pcm_wait(pcm, 200);
			if (w >= 0)
				continue;
			n = w;
		}
		if (errors++ < 50)
			printf("tone: snd_pcm_writei: %s (%d), state %s at %.2f s\n", snd_strerror((int)n), (int)n,
			       snd_pcm_state_name(snd_pcm_state(pcm)), uptime());
		if (snd_pcm_recover(pcm, (int)n, 1) == 0)
			continue;
		snd_pcm_drop(pcm);
		if (snd_pcm_prepare(pcm) == 0)
			continue;
		snd_pcm_close(pcm);
		pcm = NULL;
		usleep(100000);
	}
}
