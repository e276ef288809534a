#include "api/DepotQuestions.h"
#include "jobs/factory/ComJobFactory.h"

#include <rpc.h>

namespace
{
constexpr int32_t AnySession = -1;

bool RequireList(const auto* list)
{
    return Require(list, L"file list") && (list->count == 0 || Require(list->entries, L"list entries"));
}
} // namespace

int32_t FileExists_syn(const wchar_t* path)
{
    return RunExport(L"FileExists_syn", EntryLine::BeforeCheck, [&] { return FileExists_syn1(path, 0, 0); });
}

int32_t FileExists_syn1(const wchar_t* path, int32_t /*unused1*/, int32_t /*unused2*/)
{
    return RunExport(L"FileExists_syn1", EntryLine::BeforeCheck, [&] {
        return Conclude(AskDepot(ComJobFactory::createFileExistsJob, path),
                        Concat(L"Job FileExist_syn for file ", path));
    });
}

int32_t FileArrayExists_syn(FileExistStruct* files)
{
    return RunExport(L"FileArrayExists_syn", EntryLine::BeforeCheck, [&] {
        if (!RequireList(files))
            return 0;

        const JobOutcome outcome = AskDepot(ComJobFactory::createFileArrayExistsJob, files);
        const int32_t result =
            Conclude(outcome, L"Job FileArrayExists_syn successful.", L"Job FileExist_syn failed");
        for (const FileExistEntry& entry : std::span(files->entries, outcome.succeeded ? files->count : 0))
            ApiLog.info(entry.path, L" ",
                        entry.status != FileExistStatus::Missing ? L" exist " : L" does not exist");
        return result;
    });
}

int32_t CheckPermArray_syn(GetFilesPermStruct* files)
{
    return RunExport(L"CheckPermArray_syn", EntryLine::BeforeCheck, [&] {
        if (!RequireList(files))
            return 0;

        const JobOutcome outcome = AskDepot(ComJobFactory::createCheckPermArrayJob, files);
        const int32_t result = Conclude(outcome, L"Job CheckPermArray_syn");
        for (const FilePermEntry& entry : std::span(files->entries, outcome.succeeded ? files->count : 0))
            ApiLog.info(entry.package, entry.result != 0 ? L" PermCheck OK" : L" PermCheck not OK");
        return result;
    });
}

int32_t GetReadOnFile_syn(const wchar_t* package, const wchar_t* checkFile, const wchar_t* user,
                          const wchar_t* domain)
{
    return RunExport(L"GetReadOnFile", EntryLine::BeforeCheck,
                     [&] { return GetReadOnFile02_syn(package, checkFile, user, domain, AnySession); });
}

int32_t GetReadOnFile02_syn(const wchar_t* package, const wchar_t* checkFile, const wchar_t* user,
                            const wchar_t* domain, int32_t sessionId)
{
    return RunExport(L"GetReadOnFile02", EntryLine::BeforeCheck, [&] {
        // Unlike the other questions, this one is asked whatever the system says of the id's uniqueness.
        GUID id{};
        UuidCreate(&id);
        return RunSynchronously(ComJobFactory::createFilePermJob(id, package, checkFile, user, domain,
                                                                 static_cast<uint32_t>(sessionId)))
            .resultCode();
    });
}
