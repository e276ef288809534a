#include "api/Export.h"
#include "api/JobStarters.h"
#include "foundation/config/TransportConfig.h"
#include "foundation/files/FileFind.h"
#include "foundation/files/Files.h"
#include "foundation/text/Text.h"

#include <vector>

namespace
{
struct PathBuffer
{
    wchar_t* text;
    uint32_t capacity;
};

/// What a request traces when its job has ended. Hosts match on these texts, so their wording stays.
struct ResultLines
{
    std::wstring success;
    std::wstring failure;
    bool successShowsPath = true;
    const wchar_t* withoutId = nullptr;
};

/// `buffer` is none for a request that hands no path back.
int32_t Request(std::optional<PathBuffer> buffer, const ResultLines& lines, auto starter, auto... arguments)
{
    if (buffer && !Require(buffer->capacity > 0 ? buffer->text : nullptr, L"buffer for the path"))
        return 0;
    if (buffer)
        buffer->text[0] = L'\0';

    const std::optional<GUID> id = NewSequentialJobId();
    if (!id)
        return lines.withoutId && ApiLog.fail(lines.withoutId);

    const JobOutcome outcome = starter(*id, arguments..., Caller::Waits);
    if (!outcome.accepted)
        return DOR_ERROR_NO_JOB;

    const wchar_t* path = outcome.status.resultPath;
    if (outcome.succeeded)
        ApiLog.info(lines.success, lines.successShowsPath ? path : L"");
    else
        ApiLog.error(lines.failure);

    if (buffer && !CopyToBuffer(path, buffer->text, buffer->capacity))
    {
        ApiLog.error(L"The buffer of ", buffer->capacity, L" characters is too small for ", path);
        return outcome.succeeded ? 0 : outcome.resultCode();
    }
    return outcome.resultCode();
}

std::vector<std::wstring> ListInventoryFiles(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    FileFind search;
    const bool listable = search.FindFirst(folder + L"\\*.*");
    for (bool found = listable; found; found = search.FindNext())
    {
        if (search.IsDirectory())
            continue;

        names.push_back(search.GetFileName());
        ApiLog.info(L"SendInvFiles_syn: added file to upload ", names.back());
    }

    if (!names.empty())
        ApiLog.info(L"SendInvFiles_syn: ", names.size(), L" files found to upload.");
    else if (!listable && search.GetError() != ERROR_NO_MORE_FILES)
        ApiLog.error(L"SendInvFiles failed ", GetErrorText(search.GetError()), L" Path: ", folder);
    else
        ApiLog.warning(L"SendInvFiles_syn: no files found to upload. Path ", folder);
    return names;
}

void UploadAndDelete(const std::wstring& folder, const std::wstring& name)
{
    const std::optional<GUID> id = NewSequentialJobId();
    const JobOutcome outcome = id ? SendInvFileIntern(*id, name.c_str(), Caller::Waits) : JobOutcome();
    if (!outcome.accepted)
        return;
    if (!outcome.succeeded)
    {
        ApiLog.error(L"Job SendInvFile_syn mit Fehler beendet");
        return;
    }

    const std::wstring path = Concat(folder, L'\\', name);
    ApiLog.info(L"Job SendInvFile_syn erfolgreich beendet. Delete file ", path);
    if (!RemoveFile(path))
        ApiLog.error(L"Could not delete file ", path, L". ", LastErrorText());
}
} // namespace

int32_t GetDDS_syn(wchar_t* path, uint32_t capacity)
{
    return RunExport(L"GetDDS_syn", EntryLine::BeforeCheck, [&] {
        const ResultLines lines{.success = L"Job DDS_syn successful. Path ",
                                .failure = L"Job DDS_syn failed",
                                .withoutId = L"Could not create GUID for a job"};
        return Request(PathBuffer{path, capacity}, lines, StartDdsJob);
    });
}

int32_t GetDDC_syn(const wchar_t* user, const wchar_t* domain, wchar_t* path, uint32_t capacity)
{
    return RunExport(L"GetDDC_syn", EntryLine::BeforeCheck, [&] {
        if (!user)
        {
            const ResultLines lines{L"Job DDC_syn for Computer successful. Path ",
                                    L"Job DDC_syn for Computer failed"};
            return Request(PathBuffer{path, capacity}, lines, StartDdcComputerJob, nullptr, domain);
        }
        const ResultLines lines{Concat(L"Job DDC_syn for user ", user, L" successful. Path "),
                                Concat(L"Job DDC_syn f\u00fcr Benutzer ", user, L" mit Fehler beendet.")};
        return Request(PathBuffer{path, capacity}, lines, StartDdcUserJob, user, domain);
    });
}

int32_t GetVar_syn(const wchar_t* user, const wchar_t* domain, wchar_t* path, uint32_t capacity)
{
    return RunExport(L"GetVar_syn", EntryLine::BeforeCheck, [&] {
        if (!user)
        {
            const ResultLines lines{L"Job Var_syn for Computer successful. Pfad ",
                                    L"Job Var_syn for Computer failed"};
            return Request(PathBuffer{path, capacity}, lines, StartVarComputerJob, nullptr, domain);
        }
        const ResultLines lines{Concat(L"Job Var_syn for user ", user, L" successful. Path "),
                                Concat(L"Job Var_syn for user ", user, L" failed.")};
        return Request(PathBuffer{path, capacity}, lines, StartVarUserJob, user, domain);
    });
}

int32_t GetConfig_syn(const wchar_t* name, wchar_t* path, uint32_t capacity)
{
    return RunExport(L"GetConfig_syn", EntryLine::BeforeCheck, [&] {
        const ResultLines lines{L"Job GetConfig_syn successful. Path ", L"Job Config_syn failed"};
        return Request(PathBuffer{path, capacity}, lines, StartConfigJob, name);
    });
}

int32_t GetAdditionalFile_syn(const wchar_t* fileName, wchar_t* path, uint32_t capacity)
{
    return RunExport(L"GetAdditionalFile_syn", EntryLine::BeforeCheck, [&] {
        const ResultLines lines{L"Job GetAdditionalFile_syn erfolgreich beendet. Pfad ",
                                L"Job GetAdditionalFile_syn mit Fehler beendet"};
        return Request(PathBuffer{path, capacity}, lines, StartAdditionalFileJob, fileName);
    });
}

int32_t GetAdditionalFiles_syn(const wchar_t* name)
{
    return RunExport(L"GetAdditionalFiles_syn", EntryLine::BeforeCheck, [&] {
        const ResultLines lines{.success = L"Job GetAdditionalFile_syn successful",
                                .failure = L"Job GetAdditionalFile_syn failed",
                                .successShowsPath = false};
        return Request(std::nullopt, lines, StartAdditionalFilesJob, name);
    });
}

int32_t PutLog_syn(const wchar_t* fileName)
{
    return RunExport(L"PutLog_syn", EntryLine::BeforeCheck, [&] {
        const ResultLines lines{L"Job PutLog_syn successful. Path ", L"Job PutLog_syn failed"};
        return Request(std::nullopt, lines, StartLogJob, nullptr, fileName);
    });
}

int32_t SendInvFile_syn(const wchar_t* fileName)
{
    return RunExport(L"SendInvFile_syn", EntryLine::BeforeCheck, [&] {
        const ResultLines lines{.success = L"Job SendInvFile_syn successful.",
                                .failure = L"Job SendInvFile_syn failed",
                                .successShowsPath = false};
        return Request(std::nullopt, lines, SendInvFileIntern, fileName);
    });
}

void SendInvFiles_syn()
{
    Guarded([] {
        const std::wstring folder = TransportConfig::Instance().GetLocalDirInv();
        if (folder.empty())
        {
            ApiLog.error(L"No LocalDirInv path provided.");
            return;
        }

        for (const std::wstring& name : ListInventoryFiles(folder))
            UploadAndDelete(folder, name);
    });
}
