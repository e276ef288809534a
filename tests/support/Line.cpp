#include "support/Line.h"

#include <windows.h>

#include <algorithm>

bool Line::carry(std::string_view data, const std::function<bool(std::string_view)>& send)
{
    while (!data.empty())
    {
        const uint64_t sent = sent_;
        const uint64_t breakAt = breakAt_;
        const uint64_t trickleAt = trickleAt_;
        if (sent >= breakAt)
            return false;
        if (sent >= trickleAt)
            Sleep(10);

        const size_t count =
            std::min({data.size(), breakAt - sent, sent >= trickleAt ? 1000 : trickleAt - sent});
        sent_ += count;
        if (!send(data.substr(0, count)))
            return false;
        data.remove_prefix(count);
    }
    return true;
}
