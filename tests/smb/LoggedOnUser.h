#pragma once

#include "foundation/system/Handle.h"
#include "support/ImportReplacement.h"

#include <cstring>
#include <map>
#include <sddl.h>
#include <span>
#include <stdexcept>
#include <string>
#include <wtsapi32.h>

/// Makes the test's own process the shell of its user, and gives files their rights, which Wine cannot store.
/// The token and the access check are real.
class LoggedOnUser
{
public:
    LoggedOnUser()
    {
        wchar_t text[MAX_PATH];
        DWORD length = MAX_PATH;
        GetUserNameW(text, &length);
        name = text;

        BYTE id[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof id;
        length = MAX_PATH;
        SID_NAME_USE use{};
        UniqueLocal<wchar_t*> idText;
        if (!LookupAccountNameW(nullptr, name.c_str(), id, &size, text, &length, &use) ||
            !ConvertSidToStringSidW(id, idText.put()))
            throw std::runtime_error("The test's user has no account");
        domain = text;
        sid = idText.get();
    }

    /// `entries` is an access list as text. It holds for the files of this name in any folder.
    std::string& setRights(const std::wstring& fileName, const std::wstring& entries)
    {
        UniqueLocal<void*> descriptor;
        ULONG size = 0;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW((L"O:SYG:SYD:" + entries).c_str(),
                                                                  SDDL_REVISION_1, descriptor.put(), &size))
            throw std::runtime_error("Not an access list");
        return descriptors_[fileName] = std::string(static_cast<char*>(descriptor.get()), size);
    }

    std::wstring name;
    std::wstring domain;
    std::wstring sid;

private:
    std::map<std::wstring, std::string> descriptors_;
    std::wstring shell_ = L"Explorer.EXE";

    const ImportReplacement processes_ =
        REPLACE_IMPORT(WTSEnumerateProcessesW,
                       [this](auto real, HANDLE server, DWORD zero, DWORD version, auto list, DWORD* count) {
                           if (!real(server, zero, version, list, count))
                               return false;

                           // All others become shells that the library may not look into.
                           for (WTS_PROCESS_INFOW& process : std::span(*list, *count))
                           {
                               process.pProcessName = shell_.data();
                               if (process.ProcessId != GetCurrentProcessId())
                                   process.pUserSid = nullptr;
                           }
                           return true;
                       });

    const ImportReplacement rights_ =
        REPLACE_IMPORT(GetFileSecurityW, [this](auto real, const wchar_t* path, auto wanted, void* into,
                                                DWORD room, DWORD* size) {
            const auto found = descriptors_.find(std::wcsrchr(path, L'\\') + 1);
            if (found == descriptors_.end() || GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES)
                return real(path, wanted, into, room, size);

            *size = static_cast<DWORD>(found->second.size());
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            if (room < *size)
                return FALSE;
            std::memcpy(into, found->second.data(), *size);
            return TRUE;
        });
};
