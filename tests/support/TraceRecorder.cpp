/*
 * Collects trace lines in one list for the whole process, because the callback is static and has
 * no object. A mutex guards the list, and queries search a copy, so other threads can go on
 * recording meanwhile. A new recorder empties the list.
 */
#include "support/TraceRecorder.h"

#include "support/Linux.h"
#include "support/Waiting.h"

#include <iostream>
#include <mutex>

namespace
{
std::mutex mutex;
std::vector<std::wstring> recorded;

bool Contains(const std::wstring& line, const std::wstring& text)
{
    return line.find(text) != std::wstring::npos;
}

testing::AssertionResult Missing(const std::wstring& text)
{
    return testing::AssertionFailure() << "missing in the trace: \"" << ToUtf8(text) << '"';
}
} // namespace

TraceRecorder::~TraceRecorder()
{
    if (!testing::Test::HasFailure())
        return;

    const std::vector<std::wstring> all = lines();
    std::cout << "The end of the trace:\n";
    // Of 300 lines, it prints from index 180 on; the comparison keeps the unsigned subtraction
    // from wrapping when there are fewer than 120.
    for (size_t index = all.size() > 120 ? all.size() - 120 : 0; index < all.size(); ++index)
        std::cout << "  " << ToUtf8(all[index]) << '\n';
}

void TraceRecorder::record(int32_t level, const wchar_t* text, uint32_t length)
{
    const std::wstring line = text;
    const wchar_t* const words[] = {L"INFO ", L"WARNING ", L"ERROR "};
    // Levels 1, 2 and 3 belong to the three words in order, so a line starting with WARNING must
    // have level 2. Lines without such a word pass at any level.
    for (int32_t named = 1; named <= 3; ++named)
        EXPECT_TRUE(!line.starts_with(words[named - 1]) || level == named) << ToUtf8(line);
    EXPECT_EQ(line.size(), length);

    const std::lock_guard lock(mutex);
    recorded.push_back(line);
}

std::vector<std::wstring> TraceRecorder::lines() const
{
    const std::lock_guard lock(mutex);
    return recorded;
}

std::vector<std::wstring> TraceRecorder::linesWith(const std::wstring& text) const
{
    std::vector<std::wstring> found = lines();
    std::erase_if(found, [&](const std::wstring& line) { return !Contains(line, text); });
    return found;
}

testing::AssertionResult TraceRecorder::has(const std::wstring& text) const
{
    return count(text) > 0 ? testing::AssertionSuccess() : Missing(text);
}

testing::AssertionResult TraceRecorder::hasInOrder(const std::vector<std::wstring>& texts) const
{
    auto next = texts.begin();
    // Each line can satisfy one text at most. For the lines a, b, c, the texts a, c succeed, while
    // c, a reports a as missing.
    for (const std::wstring& line : lines())
    {
        if (next != texts.end() && Contains(line, *next))
            ++next;
    }
    return next == texts.end() ? testing::AssertionSuccess() : Missing(*next);
}

testing::AssertionResult TraceRecorder::waitFor(const std::wstring& text, size_t times) const
{
    // More lines than asked for also count as success.
    return Eventually([&] { return count(text) >= times; }) ? testing::AssertionSuccess() : Missing(text);
}

void TraceRecorder::clear()
{
    const std::lock_guard lock(mutex);
    recorded.clear();
}
