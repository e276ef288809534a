// The web-service depot of the tests as a program: it serves a folder on a free loopback port, prints that
// port, and stays until it is ended.

#include "support/WebServiceDepot.h"

#include <cstdio>

int wmain(int argc, wchar_t** argv)
{
    const bool slow = argc == 3 && std::wstring_view(argv[2]) == L"--slow";
    if (argc != 2 && !slow)
    {
        std::fputs("Usage: Depot FULL-PATH-OF-FOLDER [--slow]\n", stderr);
        return 2;
    }

    WebServiceDepot depot{Folder(argv[1])};
    if (slow)
        depot.line.trickleAfter(0);

    std::printf("%d\n", depot.port());
    std::fflush(stdout);
    Sleep(INFINITE);
    return 0;
}
