#pragma once

#include <string>

/// Replaces a protected password by its plain text. Any other text, a plain password above all, stays as it
/// is. Nothing is traced.
void DecodeProtectedString(std::wstring& text);
