// The web-service depot of the tests as a program: it serves a folder on a free loopback port, prints that
// port, and stays until it is ended.

#include "support/WebServiceDepot.h"

#include <cstdio>

namespace
{
constexpr const char* Usage =
    "Usage: Depot FOLDER [--slow]\n"
    "Serves FOLDER, a full path, as the depot's web service on a free port of 127.0.0.1, prints the port and\n"
    "runs until it is ended. The agent downloads from packages, additional, invconfig and dds (site.dds and\n"
    "NAME.xml), uploads to logs and inventory, finds its DDC and variables files in userddc, machineddc,\n"
    "uservalues and machinevalues, in a folder per domain, and opens its remote text files in FOLDER\\Tokens.\n"
    "--slow sends every answer in pieces of 1000 bytes, one every 10 ms.\n";
} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc == 2 && std::wstring_view(argv[1]) == L"--help")
    {
        std::fputs(Usage, stdout);
        return 0;
    }

    const bool slow = argc == 3 && std::wstring_view(argv[2]) == L"--slow";
    if ((argc != 2 && !slow) || argv[1][0] == L'-')
    {
        std::fputs(Usage, stderr);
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
