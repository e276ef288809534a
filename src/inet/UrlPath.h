#pragma once

#include <string>
#include <string_view>

/// A relative name as part of a URL's path. Either separator becomes "/". Letters, digits and "-._~" stay,
/// and every other character is percent-encoded in UTF-8, so that no name can change the request.
std::wstring PercentEncodePath(std::wstring_view name);
