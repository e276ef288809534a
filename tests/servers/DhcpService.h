#pragma once

#include "support/ImportReplacement.h"

#include <iphlpapi.h>

#include <dhcpcsdk.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

/// Stands in for the adapter list and the DHCP client service, which has no lease under Wine. The adapters
/// are named "0", "1" and so on.
class DhcpService
{
public:
    struct Adapter
    {
        std::map<ULONG, std::string> options;
        DWORD result = ERROR_SUCCESS;
    };

    std::vector<Adapter> adapters;
    DWORD listError = ERROR_SUCCESS;

    std::wstring askedAdapters;
    /// Of the last request.
    std::optional<std::string> classId;

private:
    DWORD list(IP_ADAPTER_INFO* buffer, ULONG* size) const
    {
        const auto needed = static_cast<ULONG>(adapters.size() * sizeof *buffer);
        if (needed == 0)
            return ERROR_NO_DATA;
        if (std::exchange(*size, needed) < needed)
            return ERROR_BUFFER_OVERFLOW;

        for (unsigned index = 0; index < adapters.size(); ++index)
        {
            buffer[index] = {.Next = index + 1 < adapters.size() ? &buffer[index + 1] : nullptr};
            std::sprintf(buffer[index].AdapterName, "%u", index);
            std::sprintf(buffer[index].Description, "Card %u", index);
        }
        return listError;
    }

    DWORD answer(const wchar_t* name, const DHCPCAPI_CLASSID* id, DHCPCAPI_PARAMS_ARRAY wanted, BYTE* reply)
    {
        askedAdapters += name;
        classId = id ? std::optional(std::string(id->Data, id->Data + id->nBytesData)) : std::nullopt;

        Adapter& adapter = adapters.at(std::stoul(name));
        for (auto* option = wanted.Params; option != wanted.Params + wanted.nParams; ++option)
        {
            const std::string& value = adapter.options[option->OptionId];
            option->Data = reply;
            option->nBytesData = static_cast<DWORD>(value.size());
            reply = std::copy(value.begin(), value.end(), reply);
        }
        return adapter.result;
    }

    ImportReplacement list_ =
        REPLACE_IMPORT(GetAdaptersInfo, [this](auto, auto... arguments) { return list(arguments...); });
    ImportReplacement request_ =
        REPLACE_IMPORT(DhcpRequestParams, [this](auto, DWORD flags, void*, wchar_t* name, auto* id, auto,
                                                 auto wanted, BYTE* reply, DWORD* size, wchar_t* requestId) {
            EXPECT_EQ(flags, DWORD{DHCPCAPI_REQUEST_SYNCHRONOUS});
            EXPECT_EQ(*size, 8192u);
            EXPECT_STREQ(requestId, L"Dorvane");
            return answer(name, id, wanted, reply);
        });
};
