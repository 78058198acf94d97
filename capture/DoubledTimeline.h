// The timeline of 1920x1080 at 60: the dongle sends 30 pictures a second there, and the view
// and the recording both show 60 by putting an in-between picture, blended from its two
// neighbours, between each two captured ones. Captured picture n stands at step 2n; the odd
// step between two captured pictures shows 0.3 x the earlier + 0.7 x the later. Functions of
// their arguments only, any thread.
#pragma once

#include <cstdint>

struct DoubledTimeline {
    // The blend's weights: the later picture weighs more. The view's shader and the encode
    // thread's blend use these two numbers (kLaterWeight == 1 - kEarlierWeight exactly).
    static constexpr float kEarlierWeight = 0.3f;
    static constexpr float kLaterWeight = 0.7f;
    // How far behind the newest picture's step a shown step may be: two captured pictures.
    static constexpr int kMaxLagSteps = 4;

    // Whether a capture mode runs on this timeline (1920x1080 at 60).
    static bool doubles(int width, int height, int fps);

    // The step of captured picture `pictureNumber`.
    static constexpr int stepOf(int pictureNumber) { return 2 * pictureNumber; }
    // The captured picture at an even step.
    static constexpr int pictureAt(int step) { return step / 2; }

    // The step a paint shows, from the one it has reached and the newest picture's step: never
    // ahead of the newest picture, never more than kMaxLagSteps behind it.
    static int clampStep(int step, int latestStep);

    // What a step shows: an even step its own captured picture (earlierStep == laterStep ==
    // step, not blended); an odd one the blend of the captured pictures at the steps beside it.
    struct Shown {
        int earlierStep;
        int laterStep;
        bool blended;
    };
    static Shown at(int step);

    // The in-between picture: out = earlier x kEarlierWeight + later x kLaterWeight per byte, in
    // single precision, truncated; over one whole 1920x1080 picture (all three planes).
    static void blend(const uint8_t* earlier, const uint8_t* later, uint8_t* out);
};
