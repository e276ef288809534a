#include "smb/AddConnection.h"

#include <winnetwk.h>

namespace
{
const wchar_t* OrNull(const std::wstring& text)
{
    return text.empty() ? nullptr : text.c_str();
}
} // namespace

DWORD AddConnection(std::wstring share, std::wstring drive, const std::wstring& user,
                    const std::wstring& password)
{
    NETRESOURCEW resource{};
    resource.dwType = RESOURCETYPE_DISK;
    resource.lpRemoteName = share.data();
    if (!drive.empty())
    {
        resource.dwScope = RESOURCE_GLOBALNET;
        resource.dwUsage = RESOURCEUSAGE_CONNECTABLE;
        resource.lpLocalName = drive.data();
    }
    return WNetAddConnection2W(&resource, OrNull(password), OrNull(user), 0);
}
