#pragma once

#include "foundation/system/Handle.h"

/// Keeps SeSecurityPrivilege switched on while it lives: in the thread's token when there is one, else in
/// that of the process, where the last of all threads switches it off. A failure is only traced.
class SecurityPrivilege
{
public:
    SecurityPrivilege();
    SecurityPrivilege(const SecurityPrivilege&) = delete;
    SecurityPrivilege& operator=(const SecurityPrivilege&) = delete;
    ~SecurityPrivilege();

private:
    UniqueHandle token_;
    bool isProcessToken_ = false;
};
