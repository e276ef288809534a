#include "foundation/system/Machine.h"

#include "foundation/system/Handle.h"
#include "foundation/text/Text.h"

#include <lm.h>
#include <tlhelp32.h>

#include <array>

namespace
{
struct NetBufferCloser
{
    void operator()(void* buffer) const { NetApiBufferFree(buffer); }
};
} // namespace

std::wstring GetLocalComputerName()
{
    std::array<wchar_t, MAX_COMPUTERNAME_LENGTH + 1> name{};
    auto size = static_cast<DWORD>(name.size());
    return GetComputerNameW(name.data(), &size) ? name.data() : L"";
}

std::wstring GetJoinDomainName(bool* isDomain)
{
    UniqueResource<wchar_t*, NetBufferCloser> name;
    NETSETUP_JOIN_STATUS status = NetSetupUnknownStatus;
    const bool known = NetGetJoinInformation(nullptr, name.put(), &status) == NERR_Success;
    if (isDomain)
        *isDomain = known && status == NetSetupDomainName;
    return OrEmpty(name.get());
}

bool IsProcessRunning(DWORD processId)
{
    const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W process{};
    process.dwSize = sizeof process;
    for (BOOL found = snapshot && Process32FirstW(snapshot.get(), &process); found;
         found = Process32NextW(snapshot.get(), &process))
    {
        if (process.th32ProcessID == processId)
            return true;
    }
    return false;
}

void AddToProcessPath(const std::wstring& directory)
{
    const std::wstring path = GetProcessVariable(L"PATH").value_or(L"");
    if (path.find(directory) == std::wstring::npos)
        SetEnvironmentVariableW(L"PATH", (path + L';' + directory).c_str());
}
