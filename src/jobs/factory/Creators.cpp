#include "jobs/factory/Creators.h"

#include "foundation/files/Path.h"

#include <algorithm>
#include <array>

ComJobDescription ComJobFactory::describeFile(JobType type, const std::wstring& localDir,
                                              const std::wstring& fileName)
{
    ComJobDescription description(type, JobKind::Single);
    description.setParameter(JobKey::LocalDir, localDir);
    description.setParameter(JobKey::LocalFileName, fileName);
    description.setParameter(JobKey::RemoteFileName, fileName);
    return description;
}

bool ComJobFactory::checkName(const std::wstring& name)
{
    return StaysInsideFolder(name) ||
           Log.fail(L" could not create Job: the name leads out of its folder: ", name);
}

bool ComJobFactory::checkNames(const ComJobDescription& description)
{
    // The names are judged as the transports will read them, with their variables expanded.
    constexpr std::array keys{JobKey::PackagePath, JobKey::SearchDir,     JobKey::Clientname,
                              JobKey::Domainname,  JobKey::LocalFileName, JobKey::RemoteFileName};
    return std::ranges::all_of(keys,
                               [&](const wchar_t* key) { return checkName(description.getParameter(key)); });
}

JobPtr ComJobFactory::makeJob(const GUID& id, ComJobDescription description, int32_t priority)
{
    return checkNames(description) ? std::make_unique<ComJobInvoker>(id, std::move(description), priority)
                                   : nullptr;
}
