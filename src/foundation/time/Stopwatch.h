#pragma once

#include <cstdint>

class Stopwatch
{
public:
    void Start();
    /// The microseconds since the last Start(); never negative.
    int64_t Stop() const;

private:
    int64_t start_ = 0;
};
