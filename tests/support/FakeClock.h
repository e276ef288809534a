#pragma once

#include "support/ImportReplacement.h"

#include <bit>
#include <cstdint>

/// Stops the wall clock of the code under test, and moves it when told to.
class FakeClock
{
public:
    int64_t now() const { return now_; }
    void advance(int64_t seconds) { now_ += seconds; }

private:
    std::atomic<int64_t> now_ = 1'800'000'000;
    ImportReplacement time_ = REPLACE_IMPORT(GetSystemTimeAsFileTime, [this](auto, FILETIME* time) {
        *time = std::bit_cast<FILETIME>(now_ * 10'000'000 + 116'444'736'000'000'000);
    });
};
