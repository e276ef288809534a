#include "support/LoadedDll.h"

#include "support/ImportReplacement.h"

#include <stdexcept>

void LoadedDll::load()
{
    module_ = LoadLibraryW(L"DorAgentComDll.dll");
    if (!module_)
        throw std::runtime_error("The DLL does not load");
    SetModuleUnderTest(module_);

#define BIND_EXPORT(name)                                                                                    \
    name = reinterpret_cast<decltype(name)>(reinterpret_cast<void*>(GetProcAddress(module_, #name)));
    FOR_EACH_EXPORT(BIND_EXPORT)
#undef BIND_EXPORT
}

void LoadedDll::unload()
{
    if (module_)
        FreeLibrary(std::exchange(module_, nullptr));
}
