#pragma once

#include <windows.h>

#include <memory>
#include <utility>

/// Owns one system resource and closes it with `Closer`. A value-initialised `T` stands for none.
template <class T, class Closer>
class UniqueResource
{
public:
    UniqueResource() = default;
    explicit UniqueResource(T value) : value_(value)
    {
        // Some functions fail with null and others with -1. Holding both as null gives one test for all.
        if (value_ == (T)INVALID_HANDLE_VALUE)
            value_ = T{};
    }
    UniqueResource(UniqueResource&& other) noexcept : value_(other.release()) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept
    {
        const T value = other.release();
        reset();
        value_ = value;
        return *this;
    }
    ~UniqueResource() { reset(); }

    explicit operator bool() const { return value_ != T{}; }
    T get() const { return value_; }
    T release() { return std::exchange(value_, T{}); }

    /// For a function that hands the resource out through a pointer.
    T* put()
    {
        reset();
        return &value_;
    }

    /// Leaves the thread's last error as it was, so that a failure can be reported after its clean-up.
    void reset()
    {
        if (!*this)
            return;
        const DWORD error = GetLastError();
        Closer{}(release());
        SetLastError(error);
    }

private:
    T value_{};
};

struct HandleCloser
{
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};

struct KeyCloser
{
    void operator()(HKEY key) const { RegCloseKey(key); }
};

struct SearchCloser
{
    void operator()(HANDLE search) const { FindClose(search); }
};

struct LocalMemoryCloser
{
    void operator()(void* memory) const { LocalFree(memory); }
};

using UniqueHandle = UniqueResource<HANDLE, HandleCloser>;
using UniqueKey = UniqueResource<HKEY, KeyCloser>;
using UniqueSearch = UniqueResource<HANDLE, SearchCloser>;

/// Memory that the system allocated with LocalAlloc. `Pointer` is the pointer type, such as PSID or wchar_t*.
template <class Pointer>
using UniqueLocal = UniqueResource<Pointer, LocalMemoryCloser>;
