/*
 * Times intervals in whole milliseconds. Start and Stop each turn a gettimeofday reading into one
 * millisecond count, and Stop returns their difference. GetTickCount reads CLOCK_MONOTONIC on its
 * own and touches neither stored time.
 */
#ifndef KESTREL_CORE_STOPWATCH_H
#define KESTREL_CORE_STOPWATCH_H

#include <stdint.h>
#include <sys/time.h>
#include <time.h>

// Wall-clock stopwatch in whole milliseconds; GetTickCount reads the monotonic
// clock instead. Start must precede Stop and ElapsedTime.
class CStopWatch
{
public:
    CStopWatch() {}

    void Start()
    {
        gettimeofday(&m_tvNow, &m_tzNow);
        m_nStartMs = static_cast<int64_t>(m_tvNow.tv_sec) * 1000 + m_tvNow.tv_usec / 1000;
    }

    double Stop(bool lap)
    {
        gettimeofday(&m_tvNow, &m_tzNow);
        m_nStopMs = static_cast<int64_t>(m_tvNow.tv_sec) * 1000 + m_tvNow.tv_usec / 1000;
        const double dElapsed = static_cast<double>(static_cast<int32_t>(ElapsedTime()));
        // A lap moves the start to this stop: Start at 1000 ms, then Stop(true) at 1250 returns
        // 250, and a later Stop at 1400 returns 150.
        if (lap)
            m_nStartMs = m_nStopMs;
        return dElapsed;
    }

    int64_t ElapsedTime() const { return m_nStopMs - m_nStartMs; }

    uint64_t GetTickCount()
    {
        clock_gettime(CLOCK_MONOTONIC, &m_tsTick);
        return static_cast<uint64_t>(m_tsTick.tv_sec) * 1000 +
               static_cast<uint64_t>(m_tsTick.tv_nsec) / 1000000;
    }

private:
    timeval m_tvNow;
    struct timezone m_tzNow;
    timespec m_tsTick;
    int64_t m_nStartMs;
    int64_t m_nStopMs;
};

#endif
