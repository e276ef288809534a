#pragma once

#include "DHCPOptionsConfig.h"

#include <set>
#include <string>
#include <vector>

/// Tells the variables that hold the depot password, so that a %NAME% reference to one stays as it is
/// written: a configuration may come from the depot, and a name, a folder or a number in it must not bring
/// the password into a request, a trace line or a folder name.
///
/// A variable is known by its name, as the configuration in use requests it, and by its value: an alias that
/// an earlier configuration requested, or that another process of the agent published, stays in the
/// variables of the process and the machine until a check takes it away.
class DepotPasswords
{
public:
    /// `passwords` as they are configured or published, protected or plain. The value of DorPW joins them.
    DepotPasswords(const DHCPOptionsConfig& requested, const std::vector<std::wstring>& passwords);

    /// Those of the configuration in use and of the current server.
    static DepotPasswords Current();

    /// Also a password that is configured, protected or plain, for one job.
    void add(const std::wstring& password);

    /// Whether the variable of this name holds the depot password now.
    bool holdsPassword(const std::wstring& name) const;

    /// Whether this text is one of the passwords, as configured, published or decoded.
    bool isPassword(const std::wstring& text) const { return values_.contains(text); }

private:
    DHCPOptionsConfig requested_;
    std::set<std::wstring> values_;
};
