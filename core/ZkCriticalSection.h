/*
 * Wraps one pthread mutex made with default attributes. Enter locks and Leave unlocks, with each
 * Enter needing a Leave on the same thread; copying is deleted.
 */
#ifndef KESTREL_ZKCRITICALSECTION_H
#define KESTREL_ZKCRITICALSECTION_H

#include <pthread.h>

// A plain, non-recursive mutex: a thread that enters twice deadlocks.
class CZkCriticalSection
{
public:
    CZkCriticalSection() { pthread_mutex_init(&m_mutex, nullptr); }
    virtual ~CZkCriticalSection() { pthread_mutex_destroy(&m_mutex); }

    CZkCriticalSection(const CZkCriticalSection&) = delete;
    CZkCriticalSection& operator=(const CZkCriticalSection&) = delete;

    void Enter() { pthread_mutex_lock(&m_mutex); }
    void Leave() { pthread_mutex_unlock(&m_mutex); }

private:
    pthread_mutex_t m_mutex;
};

#endif
