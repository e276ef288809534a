// The jobs that ask whether files exist or may be read. Only the service's own refusal means "no".

#include "inet/ws/ComJobWSHttp.h"

#include "foundation/files/Path.h"
#include "inet/ws/requests/WSCheckJobs.h"

ComJobWSHttp::Outcome ComJobWSHttp::checkFileExists(const std::wstring& path)
{
    WSCheckFileJob request(path);
    const JobErrorCode before = monitor.errorCode;
    const Outcome outcome = exchange(WsCommandCode::CheckFile, request);
    // A code that the exchange gave itself stays.
    if (outcome == Outcome::Failed && monitor.errorCode == before)
        noteUnansweredQuestion();
    return outcome;
}

bool ComJobWSHttp::checkFilesExist()
{
    const bool answered = lookUpEachFile([this](const std::wstring& path) {
        const Outcome outcome = checkFileExists(path);
        if (outcome == Outcome::Failed)
            return Presence::Unknown;
        return outcome == Outcome::Succeeded ? Presence::Found : Presence::Missing;
    });

    // Over this transport the entries that needed no question count as done too.
    if (answered)
        monitor.filesDone = monitor.filesTotal.load();
    return answered;
}

ComJobWSHttp::Outcome ComJobWSHttp::checkPermission(const std::wstring& path)
{
    WSCheckPermJob request(description.getParameter(JobKey::PermUsername),
                           description.getParameter(JobKey::PermDomainname), path);
    return exchange(WsCommandCode::CheckPermission, request);
}

bool ComJobWSHttp::checkPermissions()
{
    const GetFilesPermStruct* list = description.attachment.permissionList;
    if (!list)
        return fail(L"GetFilesPermStruct is empty");

    monitor.filesTotal = list->count;
    const std::wstring remoteDir = description.getRemoteDir();
    for (FilePermEntry& entry : std::span(list->entries, list->count))
    {
        const Outcome outcome = checkPermission(JoinPath(remoteDir, entry.checkFile));
        if (outcome == Outcome::Failed)
            return false;

        entry.result = outcome == Outcome::Succeeded;
        ++monitor.filesDone;
    }
    return true;
}
