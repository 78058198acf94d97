// The x264 preset of a capture mode: read from the settings when a recording is made, and
// after it, from the pace its encoder kept, the next faster one remembered for the mode's next
// recordings when this one left too little time to spare. Made on the main thread with the
// encode thread's object, used on the encode thread; preset() from any thread.
#pragma once

#include <QString>

#include <mutex>

class PresetCalibration {
public:
    PresetCalibration(int width, int height, int fps);

    // The settings key that remembers the mode's preset.
    static QString key(int width, int height, int fps);
    // Whether recordings step their mode's preset at all (on by default).
    static void setEnabled(bool enabled);

    // The preset to encode with: the remembered one, or the slowest one when none is.
    QString choose();
    QString preset() const;
    // After a recording that encoded at sustainableFps: the next preset of the mode, written to
    // the settings on the main thread when it differs.
    void remember(double sustainableFps);

private:
    int m_width;
    int m_height;
    int m_fps;
    mutable std::mutex m_lock;
    QString m_preset;
};
