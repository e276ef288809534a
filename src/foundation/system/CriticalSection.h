#pragma once

#include <windows.h>

/// A recursive lock.
class CriticalSection
{
public:
    CriticalSection() { InitializeCriticalSection(&section_); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
    ~CriticalSection() { DeleteCriticalSection(&section_); }

    /// Gives the lock up until `condition` is woken. The caller holds it exactly once, and checks again.
    void waitForWake(CONDITION_VARIABLE& condition)
    {
        SleepConditionVariableCS(&condition, &section_, INFINITE);
    }

private:
    friend class ScopedCriticalSection;
    CRITICAL_SECTION section_{};
};

class [[nodiscard]] ScopedCriticalSection
{
public:
    explicit ScopedCriticalSection(CriticalSection& lock) : section_(lock.section_)
    {
        EnterCriticalSection(&section_);
    }
    ScopedCriticalSection(const ScopedCriticalSection&) = delete;
    ScopedCriticalSection& operator=(const ScopedCriticalSection&) = delete;
    ~ScopedCriticalSection() { LeaveCriticalSection(&section_); }

private:
    CRITICAL_SECTION& section_;
};
