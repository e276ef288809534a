#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

/// Seconds since 1970. File times are compared in this form only, so fractions of a second never count.
using UnixTime = int64_t;

UnixTime ToUnixTime(const FILETIME& time);
FILETIME ToFileTime(UnixTime time);
UnixTime UnixNow();

/// Local time as ctime writes it, with its line feed. Empty for a time that it cannot write.
std::wstring UnixTimeText(UnixTime time);
