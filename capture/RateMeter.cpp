/*
 * Derives a rate from the arrival instants kept within a sliding window.
 */
#include "capture/RateMeter.h"

void RateMeter::add(int64_t instantNs)
{
    m_instants.push_back(instantNs);
    while (m_instants.size() > 1 && instantNs - m_instants.front() > kWindowNs)
        m_instants.pop_front();
}

double RateMeter::rate() const
{
    if (m_instants.size() < 2)
        return 0.0;
    const int64_t span = m_instants.back() - m_instants.front();
    if (span <= 0)
        return 0.0;
    // Counts intervals, not arrivals: eleven instants 100 ms apart span one second and give 10.
    return double(m_instants.size() - 1) * 1e9 / double(span);
}
