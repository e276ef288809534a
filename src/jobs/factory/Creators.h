#pragma once

#include "jobs/factory/ComJobFactory.h"

// What the creators share among themselves.
namespace ComJobFactory
{
inline constexpr Tracer Log{L"Job Factory"};

JobPtr refuse(const auto&... reason)
{
    Log.error(reason...);
    return nullptr;
}

/// The file has the same name here and on the depot.
ComJobDescription describeFile(JobType type, const std::wstring& localDir, const std::wstring& fileName);

/// False, with an error line, when a name would lead out of its folder.
bool checkName(const std::wstring& name);
bool checkNames(const ComJobDescription& description);

/// Null when checkNames() refuses the description.
JobPtr makeJob(const GUID& id, ComJobDescription description, int32_t priority = JobPriority::Normal);
} // namespace ComJobFactory
