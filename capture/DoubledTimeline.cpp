/*
 * Maps steps of the doubled timeline to captured pictures and blends the in-between ones; it keeps
 * no state.
 */
#include "capture/DoubledTimeline.h"

#include "capture/MediaSizes.h"

#include <cstddef>

// Weights summing above one could push a bright byte past 255, beyond what uint8_t holds.
static_assert(DoubledTimeline::kLaterWeight == 1.0f - DoubledTimeline::kEarlierWeight,
              "the two weights add up to one");

bool DoubledTimeline::doubles(int width, int height, int fps)
{
    return media::isFullPicture(width, height) && fps == 60;
}

int DoubledTimeline::clampStep(int step, int latestStep)
{
    // With latestStep 10, step 12 becomes 10 and step 3 becomes 6.
    if (step > latestStep)
        step = latestStep;
    if (step < latestStep - kMaxLagSteps)
        step = latestStep - kMaxLagSteps;
    return step;
}

DoubledTimeline::Shown DoubledTimeline::at(int step)
{
    // Step 5 blends steps 4 and 6, which are captured pictures 2 and 3.
    if (step % 2 != 0)
        return {step - 1, step + 1, true};
    return {step, step, false};
}

namespace {

// A fixed length and unaliased buffers let the compiler vectorise it at the default
// optimisation level (about 4 ms a picture instead of 12).
void blendFull(const uint8_t* __restrict earlier, const uint8_t* __restrict later, uint8_t* __restrict out)
{
    // Bytes 10 and 21 give 3 + 14.7 = 17.7, stored as 17.
    for (size_t i = 0; i < media::kFullPictureBytes; ++i)
        out[i] = uint8_t(float(earlier[i]) * DoubledTimeline::kEarlierWeight +
                         float(later[i]) * DoubledTimeline::kLaterWeight);
}

} // namespace

// All three buffers must hold kFullPictureBytes, and out must not overlap either input.
void DoubledTimeline::blend(const uint8_t* earlier, const uint8_t* later, uint8_t* out)
{
    blendFull(earlier, later, out);
}
