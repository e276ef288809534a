#pragma once

#include "foundation/system/Handle.h"

#include <string>

/// A program of the tests that runs beside the test's own, as a second process of the same test. It is killed
/// when this goes.
class TestProgram
{
public:
    /// `program` is a file name in the folder of the test's program.
    TestProgram(const std::wstring& program, const std::wstring& arguments);
    TestProgram(const TestProgram&) = delete;
    TestProgram& operator=(const TestProgram&) = delete;
    ~TestProgram() { kill(); }

    DWORD id() const { return id_; }
    /// Waits until it has ended by itself, and answers its exit code.
    DWORD wait() const;
    /// Ends it at once, as a crash would, and returns when it has ended.
    void kill() const;

private:
    UniqueHandle process_;
    DWORD id_ = 0;
};
