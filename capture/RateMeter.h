// The picture rate shown beside the mode: pictures per second over the last second of
// picture arrivals. Owned by one thread (the capture thread); unaffected by the picture
// counters, which a recording's start resets.
#pragma once

#include <cstdint>
#include <deque>

class RateMeter {
public:
    static constexpr int64_t kWindowNs = 1000000000;

    // A picture arrived at instantNs (steady clock). Instants never go back.
    void add(int64_t instantNs);
    // Intervals per second between the arrivals of the last second; 0 until two arrivals
    // are a measurable time apart.
    double rate() const;
    void clear() { m_instants.clear(); }

private:
    std::deque<int64_t> m_instants;
};
