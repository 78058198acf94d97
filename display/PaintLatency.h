// What a view's paints tell about the live picture's delay: the time from a picture's packet
// read to the end of the paint that first shows it, over the last few seconds, and how many
// pictures a newer one replaced before any paint showed them. Owned by one view, main thread.
#pragma once

#include <cstdint>
#include <deque>

class PaintLatency {
public:
    static constexpr int64_t kWindowNs = 5'000'000'000; // the samples the figures are taken from

    // A paint draws picture `number` (read at readInstantNs, steady clock) as the newest picture
    // it shows. Remembered for paintReachedScreen when no earlier paint showed it; the pictures
    // numbered between the last one shown and this one were never shown (counted). A lower
    // number is a new numbering (a counter reset, a new stream).
    void paintShows(int number, int64_t readInstantNs);
    // The paint that last called paintShows reached the screen at nowNs (steady clock).
    void paintReachedScreen(int64_t nowNs);
    // Forgets the picture a paint has not yet brought to the screen (the stream went away).
    void dropPending() { m_pendingReadNs = 0; }

    // Over the samples of the last kWindowNs before nowNs; -1 without any.
    double medianMs(int64_t nowNs) const { return quantileMs(nowNs, 0.5); }
    double p95Ms(int64_t nowNs) const { return quantileMs(nowNs, 0.95); }
    double quantileMs(int64_t nowNs, double q) const;
    int samples(int64_t nowNs) const;
    // Pictures that a newer picture replaced before they were shown.
    int64_t superseded() const { return m_superseded; }
    int lastShown() const { return m_lastShown; }

    static int64_t nowNs();

private:
    struct Sample {
        int64_t atNs;
        int64_t latencyNs;
    };
    std::deque<Sample> m_samples;
    int64_t m_pendingReadNs = 0;
    int m_lastShown = 0;
    int64_t m_superseded = 0;
};
