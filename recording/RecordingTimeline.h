// Where pictures and sound blocks go on a recording's clock: the first picture's capture
// instant is the file's time 0; pictures are placed by number and moved to their capture
// instant when the two disagree (a loss stays a gap), sound blocks are placed one after the
// other by number and start the count anew where their instant says a block was lost. In
// 1920x1080 at 60 it also says what stands between two captured pictures. Pure bookkeeping,
// no I/O; owned and used by the encode thread only.
#pragma once

#include "capture/MediaBlocks.h"

#include <cstdint>

class RecordingTimeline {
public:
    // fps: the file's rate; doubling: the 1080p/60 timeline (30 captured, 60 in the file).
    RecordingTimeline(int fps, bool doubling);

    // The first picture fixes time 0 (its capture instant, or its read instant when the
    // device stamps none; unstamped pictures count from number 1). Later calls do nothing.
    void noteFirstPicture(const Picture& picture);
    bool hasOrigin() const { return m_originNs != 0; }
    bool soundStarted() const { return m_firstSoundNumber >= 0; }

    // What the file gets at pts - 1 on the doubled timeline, before the picture itself.
    enum class Before {
        Nothing, // plain timeline, or the first picture
        Blend,   // the blend of the previous captured picture and this one
        Repeat,  // the previous one again: the captured picture between them is missing
    };
    struct PicturePlace {
        int64_t pts = 0; // in 1/fps from time 0
        Before before = Before::Nothing;
    };
    // Places the next picture (notes it as the first when it is).
    PicturePlace placePicture(const Picture& picture);

    struct SoundPlace {
        int64_t silenceFrames = 0; // the console's silence to write before the block
        int skipFrames = 0;        // the block's first frames, which lie in what is written
        int frames = 0;            // the block's frames to write after those (0: none)
    };
    // Places the next sound block; the caller writes what it says, and the count of frames
    // written moves on by silenceFrames + frames.
    SoundPlace placeSound(const SoundBlock& block);

    int64_t soundFramesWritten() const { return m_soundFramesWritten; }
    // Where the sound's current count started, in frames from time 0.
    int64_t soundStartFrames() const { return m_soundStartFrames; }

private:
    int pictureIndex(const Picture& picture);

    int m_fps;
    bool m_doubling;
    int m_firstPictureNumber = 0;  // the number at time 0 (0: no picture yet)
    int64_t m_originNs = 0;        // steady clock instant of time 0 (0: unknown)
    int m_anchorNumber = 0;        // a picture's number and place the next ones count from
    int m_anchorIndex = 0;
    bool m_havePrevious = false;   // doubled timeline: a captured picture was placed
    int m_previousIndex = 0;
    int m_firstSoundNumber = -1;   // the number of the block the sound's count starts from
    int64_t m_soundStartFrames = 0;
    int64_t m_soundOriginNs = 0;   // the instant the sound's positions count from (0: unstamped)
    int64_t m_soundFramesWritten = 0;
};
