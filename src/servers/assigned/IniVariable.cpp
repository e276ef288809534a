#include "servers/assigned/IniVariable.h"

#include "foundation/CheckLog.h"
#include "foundation/text/Text.h"

std::wstring Widened(const std::string& text)
{
    return AnsiToWideAlloc(text).value_or(L"");
}

std::optional<std::wstring> ReadIniVariable(const hlvn_file::ini_file& file, const std::string& section,
                                            const std::string& key)
{
    if (!file.has_key(section, key))
    {
        CheckLog.error(L"Variable '", Widened(key), L"' not found in section '", Widened(section), L'\'');
        return std::nullopt;
    }

    std::wstring value = Widened(file.get_value(section, key));
    if (value.empty())
        CheckLog.error(L"Variable '", Widened(key), L"' has no value");
    return value;
}
