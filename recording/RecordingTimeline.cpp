#include "recording/RecordingTimeline.h"

#include "capture/DoubledTimeline.h"
#include "capture/MediaSizes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

RecordingTimeline::RecordingTimeline(int fps, bool doubling) : m_fps(fps), m_doubling(doubling) {}

void RecordingTimeline::noteFirstPicture(const Picture& picture)
{
    if (m_firstPictureNumber > 0)
        return;
    // The capture instant where the device stamps its pictures: a backlog of packets waiting
    // for the capture thread delays the read instant, not the sound blocks' stamps.
    const int64_t instantNs = picture.captureInstantNs != 0 ? picture.captureInstantNs : picture.readInstantNs;
    if (instantNs != 0) {
        m_firstPictureNumber = picture.number;
        m_originNs = instantNs;
    } else {
        m_firstPictureNumber = 1; // unstamped: numbered from 1 at the recording's start
    }
}

int RecordingTimeline::pictureIndex(const Picture& picture)
{
    // Picture numbers count the captured pictures handed out: from the first one (its capture
    // instant is time 0), or from 1 for unstamped ones, the same start as the first sound
    // block's number.
    if (m_anchorNumber == 0)
        m_anchorNumber = m_firstPictureNumber;
    int index = m_anchorIndex + std::max(0, picture.number - m_anchorNumber);
    if (picture.captureInstantNs != 0 && m_originNs != 0) {
        // Pictures the device lost before they were handed out (a capture thread far behind
        // has its oldest packets dropped) leave no gap in the numbers: the capture instant puts
        // the picture at its own time, and the loss stays a gap instead of pulling the rest of
        // the recording ahead of its sound.
        const int captureFps = m_doubling ? m_fps / 2 : m_fps;
        const auto byInstant = int(std::llround(double(picture.captureInstantNs - m_originNs) * captureFps / 1e9));
        if (byInstant >= 0 && std::abs(byInstant - index) >= 1) {
            m_anchorNumber = picture.number;
            m_anchorIndex = byInstant;
            index = byInstant;
        }
    }
    return std::max(0, index);
}

RecordingTimeline::PicturePlace RecordingTimeline::placePicture(const Picture& picture)
{
    noteFirstPicture(picture);
    const int index = pictureIndex(picture);
    PicturePlace place;
    if (!m_doubling) {
        place.pts = index;
        return place;
    }
    place.pts = DoubledTimeline::stepOf(index);
    if (m_havePrevious) {
        // The step before this picture's is the in-between of the two captured beside it.
        const DoubledTimeline::Shown between = DoubledTimeline::at(int(place.pts) - 1);
        place.before = DoubledTimeline::stepOf(m_previousIndex) == between.earlierStep ? Before::Blend : Before::Repeat;
    }
    m_havePrevious = true;
    m_previousIndex = index;
    return place;
}

RecordingTimeline::SoundPlace RecordingTimeline::placeSound(const SoundBlock& block)
{
    constexpr int kFrames = SoundBlock::kFrames;
    constexpr int64_t kRate = media::kSoundRate;
    if (m_firstSoundNumber < 0) {
        m_firstSoundNumber = block.number;
        if (block.captureInstantNs != 0 && m_originNs != 0) {
            m_soundOriginNs = m_originNs;
            m_soundStartFrames = (block.captureInstantNs - m_originNs) * kRate / 1000000000;
        } else if (block.captureInstantNs != 0) {
            m_soundOriginNs = block.captureInstantNs; // no picture came: the sound starts the file
            m_soundStartFrames = 0;
        } else {
            m_soundStartFrames = int64_t(std::max(0, block.number - 1)) * kFrames;
        }
    }
    int64_t position = m_soundStartFrames + int64_t(block.number - m_firstSoundNumber) * kFrames;
    if (block.captureInstantNs != 0 && m_soundOriginNs != 0) {
        // Blocks are placed one after the other by number, so that the instants' jitter never
        // cuts a frame out or puts one in; blocks the device lost before they were handed out
        // leave no gap in the numbers, so a block whose instant lies more than half a block
        // from its place starts the count anew there: the loss stays silence, never a shift.
        const int64_t byInstant = (block.captureInstantNs - m_soundOriginNs) * kRate / 1000000000;
        if (std::abs(byInstant - position) > kFrames / 2) {
            m_firstSoundNumber = block.number;
            m_soundStartFrames = byInstant;
            position = byInstant;
        }
    }
    SoundPlace place;
    // A gap before the block (blocks lost on the way, or the sound starting after the
    // picture) is the console's silence.
    place.silenceFrames = std::max<int64_t>(0, position - m_soundFramesWritten);
    m_soundFramesWritten += place.silenceFrames;
    // What lies before the time already written (a block that overlaps the last, or sound
    // from before the first picture) is left out.
    place.skipFrames = int(std::min<int64_t>(kFrames, m_soundFramesWritten - position));
    place.frames = kFrames - place.skipFrames;
    m_soundFramesWritten += place.frames;
    return place;
}
