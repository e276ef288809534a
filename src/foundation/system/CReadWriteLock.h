#pragma once

#include <windows.h>

/// Many readers or one writer. Neither side is re-entrant.
class CReadWriteLock
{
public:
    CReadWriteLock() = default;
    CReadWriteLock(const CReadWriteLock&) = delete;
    CReadWriteLock& operator=(const CReadWriteLock&) = delete;

    void LockRead() { AcquireSRWLockShared(&lock_); }
    void UnlockRead() { ReleaseSRWLockShared(&lock_); }
    void LockWrite() { AcquireSRWLockExclusive(&lock_); }
    void UnlockWrite() { ReleaseSRWLockExclusive(&lock_); }

private:
    SRWLOCK lock_ = SRWLOCK_INIT;
};
