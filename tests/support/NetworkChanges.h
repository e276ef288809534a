#pragma once

#include "support/ImportReplacement.h"

#include <mutex>
#include <vector>

/// Stands in for the system's watches of addresses, routes and interfaces, which Wine never signals.
class NetworkChanges
{
public:
    enum class Table
    {
        Addresses,
        Routes,
    };

    NetworkChanges();

    /// Both wait until the library watches, and are false when it never does.
    [[nodiscard]] bool change(Table table);
    [[nodiscard]] bool changeInterface();

    /// From now on a request to watch this table fails with a Windows error.
    void refuse(Table table, DWORD error);
    /// Makes this a system that cannot report changes of interfaces.
    void lackInterfaceWatch() { hasInterfaceWatch_ = false; }

    /// The watches that the library has neither been told of nor cancelled.
    size_t pending() const;

private:
    struct Watch
    {
        OVERLAPPED* record = nullptr;
        DWORD refusal = NO_ERROR;
    };

    DWORD arm(Table table, OVERLAPPED* record);
    bool cancel(const OVERLAPPED* record);
    FARPROC interfaceFunction(std::string_view name) const;

    mutable std::mutex mutex_;
    Watch watches_[2];
    std::atomic<bool> hasInterfaceWatch_ = true;
    std::vector<ImportReplacement> calls_;
};
