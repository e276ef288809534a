// A second agent process, which the test kills in the middle of a package download. It shares the test's
// registry and share, initialises the library with the configuration file that its first argument names and
// downloads the package that its second names. Once the download has put a file in place, it stops for good.

#include "support/LoadedDll.h"
#include "support/NetworkProvider.h"
#include "support/Notifications.h"
#include "support/PrivateRegistry.h"

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3)
        return 1;

    LoadedDll dll;
    const PrivateRegistry registry(PrivateRegistry::Owner::TheTest);
    const NetworkProvider network;
    const ImportReplacement stopAfterFirstFile =
        REPLACE_IMPORT(MoveFileExW, [](auto real, auto... arguments) {
            // The test reads the target meanwhile, and a file that is open cannot be replaced.
            while (!real(arguments...))
                Sleep(1);
            Sleep(INFINITE);
            return FALSE;
        });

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
