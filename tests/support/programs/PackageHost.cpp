// A second agent process beside the test's. It shares the test's registry and share, initialises the library
// with the configuration file that its first argument names and downloads the package that its second names.
// With two arguments, it stops for good once the download has put a file in place, and the test kills it
// there. With the names of two events after them, it sets the first once its catalogue write of the package
// has begun, and goes on with that write only once the second is set.

#include "support/LoadedDll.h"
#include "support/NetworkProvider.h"
#include "support/Notifications.h"
#include "support/PrivateRegistry.h"
#include "support/Waiting.h"

#include <atomic>
#include <optional>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3 && argc != 5)
        return 1;

    LoadedDll dll;
    const PrivateRegistry registry(PrivateRegistry::Owner::TheTest);
    const NetworkProvider network;
    std::optional<ImportReplacement> hold;
    if (argc == 3)
    {
        hold.emplace(REPLACE_IMPORT(MoveFileExW, [](auto real, auto... arguments) {
            // The test reads the target meanwhile, and a file that is open cannot be replaced.
            while (!real(arguments...))
                Sleep(1);
            Sleep(INFINITE);
            return FALSE;
        }));
    }
    else
    {
        const HANDLE begun = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[3]);
        const HANDLE goOn = OpenEventW(SYNCHRONIZE, FALSE, argv[4]);
        if (!begun || !goOn)
            return 3;
        // The write's first value is the mark that keeps the new item from counting until it is whole.
        hold.emplace(
            REPLACE_IMPORT(RegSetValueExW, [=](auto real, HKEY key, const wchar_t* name, auto... rest) {
                static std::atomic<bool> held = false;
                const LSTATUS status = real(key, name, rest...);
                if (std::wstring_view(name) == L"Withdrawn" && !held.exchange(true))
                {
                    SetEvent(begun);
                    WaitForSingleObject(goOn, 2 * Patience);
                }
                return status;
            }));
    }

    const PackageJobRequest request{.jobId = NewGuid(),
                                    .priority = 2,
                                    .packagePath = argv[2],
                                    .packageName = argv[2],
                                    .packageVersion = L"2.0",
                                    .packageRevision = L"7"};
    if (dll.InitDorComDll(argv[1], nullptr, nullptr) != 1 || dll.GetPackage(&request) != 1)
        return 2;

    Sleep(INFINITE);
    return 0;
}
