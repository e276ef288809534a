#pragma once

#include "jobs/ComJobDescription.h"
#include "support/Configuration.h"

/// A job description with these parameters, whose server and account are resolved from them.
inline ComJobDescription DescriptionWith(JobType type, JobKind kind, const Parameters& parameters)
{
    ComJobDescription description(type, kind);
    for (const auto& [key, value] : parameters)
        description.setParameter(key, value);
    description.resolveCredentials();
    return description;
}
