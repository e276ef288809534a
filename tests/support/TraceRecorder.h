#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

/// Keeps the library's trace lines, and prints them when the test has failed.
class TraceRecorder
{
public:
    TraceRecorder() { clear(); }
    ~TraceRecorder();

    /// The TraceCallback. It fails the test when level or length do not fit the line.
    static void record(int32_t level, const wchar_t* text, uint32_t length);

    std::vector<std::wstring> lines() const;
    /// The lines that contain `text`.
    std::vector<std::wstring> linesWith(const std::wstring& text) const;
    size_t count(const std::wstring& text) const { return linesWith(text).size(); }

    /// Whether a line contains `text`.
    testing::AssertionResult has(const std::wstring& text) const;
    /// Whether lines contain these texts one after the other, with any others between them.
    testing::AssertionResult hasInOrder(const std::vector<std::wstring>& texts) const;
    /// Waits until `times` lines contain `text`.
    testing::AssertionResult waitFor(const std::wstring& text, size_t times = 1) const;

    void clear();
};
