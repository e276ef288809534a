#include "support/ImportReplacement.h"

#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

namespace
{
HMODULE moduleUnderTest = GetModuleHandleW(nullptr);
std::map<std::string, void*> redirections;

template <class T>
T* At(ULONGLONG offset)
{
    return reinterpret_cast<T*>(reinterpret_cast<char*>(moduleUnderTest) + offset);
}

void** FindSlot(const std::string& name)
{
    const auto* headers = At<IMAGE_NT_HEADERS>(At<IMAGE_DOS_HEADER>(0)->e_lfanew);
    const auto& imports = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* dll = At<IMAGE_IMPORT_DESCRIPTOR>(imports.VirtualAddress); dll->Name; ++dll)
    {
        auto** slot = At<void*>(dll->FirstThunk);
        for (auto* entry = At<ULONGLONG>(dll->OriginalFirstThunk); *entry; ++entry, ++slot)
        {
            if (!IMAGE_SNAP_BY_ORDINAL(*entry) && name == At<char>(*entry + sizeof(WORD)))
                return slot;
        }
    }
    throw std::logic_error("The code under test does not import " + name);
}

void Patch(const std::string& name, void* replacement)
{
    void** slot = FindSlot(name);
    DWORD protection = 0;
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection);
    *slot = replacement;
    VirtualProtect(slot, sizeof *slot, protection, &protection);
}
} // namespace

void SetModuleUnderTest(HMODULE module)
{
    moduleUnderTest = module;
    for (const auto& [name, replacement] : redirections)
        Patch(name, replacement);
}

void* FindImport(const char* name)
{
    return *FindSlot(name);
}

void RedirectImport(const char* name, void* replacement)
{
    Patch(name, replacement);
    redirections[name] = replacement;
}
