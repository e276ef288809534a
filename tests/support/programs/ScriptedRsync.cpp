// An rsync.exe that does what the variable DOR_TEST_SCRIPT says. Its steps are separated by "|":
//
//     say TEXT          writes the text to standard output
//     complain TEXT     writes it to standard error
//     show NAME         writes NAME=VALUE; for a variable, with "none" for one that is not set
//     wait NAME         waits for a file of that name in the test's scratch folder
//     close             closes both outputs
//     fork              starts a process that holds the outputs open for as long as the scratch folder exists
//     if TEXT           skips the next step unless the command line holds the text
//     exit CODE

#include "support/Folder.h"
#include "support/Linux.h"
#include "support/Waiting.h"

#include <sstream>

namespace
{
constexpr auto ScriptVariable = L"DOR_TEST_SCRIPT";

void Write(DWORD stream, const std::wstring& text)
{
    const std::string bytes = ToUtf8(text);
    DWORD written = 0;
    WriteFile(GetStdHandle(stream), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

void Fork()
{
    SetEnvironmentVariableW(ScriptVariable, nullptr);
    STARTUPINFOW startup{
        .cb = sizeof startup, .dwFlags = STARTF_USESTDHANDLES, .hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE)};
    PROCESS_INFORMATION child{};
    std::wstring commandLine = L"rsync.exe";
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &child))
        ExitProcess(1);
}

void Perform(const std::wstring& verb, const std::wstring& text)
{
    if (verb == L"say")
        Write(STD_OUTPUT_HANDLE, text);
    else if (verb == L"complain")
        Write(STD_ERROR_HANDLE, text);
    else if (verb == L"show")
        Write(STD_OUTPUT_HANDLE,
              text + L'=' + (_wgetenv(text.c_str()) ? _wgetenv(text.c_str()) : L"none") + L';');
    else if (verb == L"wait")
        (void)Eventually([&] { return Scratch().exists(text) || !Scratch().exists(); });
    else if (verb == L"fork")
        Fork();
    else if (verb == L"exit")
        ExitProcess(std::stoi(text));
    else if (verb == L"close")
    {
        CloseHandle(GetStdHandle(STD_OUTPUT_HANDLE));
        CloseHandle(GetStdHandle(STD_ERROR_HANDLE));
    }
}
} // namespace

int wmain()
{
    const wchar_t* script = _wgetenv(ScriptVariable);
    while (!script && Scratch().exists())
        Sleep(50);

    std::wistringstream steps(script ? script : L"");
    for (std::wstring step; std::getline(steps, step, L'|');)
    {
        const std::wstring verb = step.substr(0, step.find(L' '));
        const std::wstring text = step.substr(std::min(verb.size() + 1, step.size()));
        if (verb != L"if")
            Perform(verb, text);
        else if (!wcsstr(GetCommandLineW(), text.c_str()))
            std::getline(steps, step, L'|');
    }
    return 0;
}
