#include "jobs/cache/SharedMemoryBlock.h"

#include <sddl.h>

namespace
{
/// Nothing for guests and anonymous logons, use for authenticated users, everything for administrators.
constexpr auto Security = L"D:(D;OICI;GA;;;BG)(D;OICI;GA;;;AN)(A;OICI;GRGWGX;;;AU)(A;OICI;GA;;;BA)";
} // namespace

bool SharedMemoryBlock::create(const wchar_t* name)
{
    close();

    UniqueLocal<PSECURITY_DESCRIPTOR> descriptor;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(Security, SDDL_REVISION_1, descriptor.put(),
                                                              nullptr))
        return false;

    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
    UniqueHandle mapping(
        CreateFileMappingW(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0, Size, name));
    if (!mapping)
        return false;

    *view_.put() = MapViewOfFile(mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (!view_)
        return false;

    mapping_ = std::move(mapping);
    return true;
}

void SharedMemoryBlock::close()
{
    view_.reset();
    mapping_.reset();
}
