#pragma once

#include "foundation/ini/ini_file.h"

#include <optional>
#include <string>

/// Empty when the text cannot be converted.
std::wstring Widened(const std::string& text);

/// A variable that the machine-values file should have. One that is missing or empty is traced; only the
/// missing one answers none.
std::optional<std::wstring> ReadIniVariable(const hlvn_file::ini_file& file, const std::string& section,
                                            const std::string& key);
