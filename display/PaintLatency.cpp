/*
 * A paint that draws a new picture leaves its read time pending, and the flush that follows turns
 * it into one latency sample. paintShows therefore has to come before paintReachedScreen. The
 * figures are computed on request from the samples still inside the window.
 */
#include "display/PaintLatency.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

int64_t PaintLatency::nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void PaintLatency::paintShows(int number, int64_t readInstantNs)
{
    if (number <= 0 || number == m_lastShown)
        return;
    // Going from 7 to 10 adds 2, for pictures 8 and 9; a first picture or a lower number adds
    // nothing.
    if (number > m_lastShown && m_lastShown > 0)
        m_superseded += number - m_lastShown - 1;
    m_lastShown = number;
    m_pendingReadNs = readInstantNs;
}

void PaintLatency::paintReachedScreen(int64_t nowNs)
{
    if (m_pendingReadNs <= 0)
        return;
    m_samples.push_back({nowNs, std::max<int64_t>(0, nowNs - m_pendingReadNs)});
    // Cleared so that a flush without a new picture records no second sample.
    m_pendingReadNs = 0;
    while (!m_samples.empty() && m_samples.front().atNs < nowNs - kWindowNs)
        m_samples.pop_front();
}

int PaintLatency::samples(int64_t nowNs) const
{
    // Filters by time again, because old samples are dropped only when a new one arrives.
    return static_cast<int>(std::count_if(m_samples.begin(), m_samples.end(),
                                          [nowNs](const Sample& s) { return s.atNs >= nowNs - kWindowNs; }));
}

double PaintLatency::quantileMs(int64_t nowNs, double q) const
{
    std::vector<int64_t> values;
    values.reserve(m_samples.size());
    for (const Sample& s : m_samples) {
        if (s.atNs >= nowNs - kWindowNs)
            values.push_back(s.latencyNs);
    }
    if (values.empty())
        return -1.0;
    // Nearest rank: the smallest sample with at least q of all samples at or below it.
    const size_t rank = static_cast<size_t>(std::ceil(q * static_cast<double>(values.size())));
    // With 5 samples and q = 0.5 the rank is ceil(2.5) = 3, so index 2.
    const size_t index = std::min(values.size() - 1, rank > 0 ? rank - 1 : 0);
    std::nth_element(values.begin(), values.begin() + static_cast<long>(index), values.end());
    return static_cast<double>(values[index]) / 1e6;
}
