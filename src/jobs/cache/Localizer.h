#pragma once

#include "foundation/system/CriticalSection.h"

/// Prepares the agent's local folders.
class Localizer
{
public:
    static Localizer& Instance();

    /// Creates the scratch folder, then creates and hides each configured folder and gives it its rights.
    /// False only when the scratch folder cannot be made. Calls from several threads run one after the other.
    bool Init();

private:
    Localizer() = default;

    CriticalSection lock_;
};
