#pragma once

/// A password, and its protected string under the development pass phrase. The string was computed from the
/// format's definition and not by this library, so it also shows when the format drifts.
inline constexpr auto PlainPassword = L"s3cret pass";
inline constexpr auto ProtectedPassword =
    L"5A1C93E07B42D688F55470B417F6D7F970CF9563ACD72C9D38B0E086B75B44D16DCC4A4B264B4FE762AFA168468050F3";
