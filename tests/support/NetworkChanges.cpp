#include "support/NetworkChanges.h"

#include "support/Waiting.h"

#include <ws2tcpip.h>

#include <iphlpapi.h>

#include <bit>

namespace
{
std::atomic<PIPINTERFACE_CHANGE_CALLBACK> interfaceCallback = nullptr;
void* interfaceContext = nullptr;

DWORD WINAPI Register(ADDRESS_FAMILY, PIPINTERFACE_CHANGE_CALLBACK callback, void* context, BOOLEAN,
                      HANDLE* registration)
{
    *registration = &interfaceContext;
    interfaceContext = context;
    interfaceCallback = callback;
    return NO_ERROR;
}

DWORD WINAPI Unregister(HANDLE registration)
{
    if (registration != &interfaceContext)
        return ERROR_INVALID_PARAMETER;

    interfaceCallback = nullptr;
    return NO_ERROR;
}

bool Complete(OVERLAPPED*& record)
{
    if (!record)
        return false;

    record->Internal = 0;
    EXPECT_TRUE(SetEvent(std::exchange(record, nullptr)->hEvent)) << "The event of a pending watch is gone";
    return true;
}
} // namespace

NetworkChanges::NetworkChanges()
{
    calls_.push_back(REPLACE_IMPORT(NotifyAddrChange, [this](auto, HANDLE*, OVERLAPPED* record) {
        return arm(Table::Addresses, record);
    }));
    calls_.push_back(REPLACE_IMPORT(
        NotifyRouteChange, [this](auto, HANDLE*, OVERLAPPED* record) { return arm(Table::Routes, record); }));
    calls_.push_back(
        REPLACE_IMPORT(CancelIPChangeNotify, [this](auto, OVERLAPPED* record) { return cancel(record); }));
    calls_.push_back(REPLACE_IMPORT(GetProcAddress, [this](auto real, HMODULE module, const char* name) {
        return module == GetModuleHandleW(L"iphlpapi.dll") ? interfaceFunction(name) : real(module, name);
    }));
}

bool NetworkChanges::change(Table table)
{
    return Eventually([&] {
        const std::lock_guard lock(mutex_);
        return Complete(watches_[static_cast<int>(table)].record);
    });
}

bool NetworkChanges::changeInterface()
{
    if (!Eventually([] { return interfaceCallback != nullptr; }))
        return false;

    MIB_IPINTERFACE_ROW row{};
    interfaceCallback.load()(interfaceContext, &row, MibParameterNotification);
    return true;
}

void NetworkChanges::refuse(Table table, DWORD error)
{
    const std::lock_guard lock(mutex_);
    watches_[static_cast<int>(table)].refusal = error;
}

size_t NetworkChanges::pending() const
{
    const std::lock_guard lock(mutex_);
    return (watches_[0].record != nullptr) + (watches_[1].record != nullptr) + (interfaceCallback != nullptr);
}

DWORD NetworkChanges::arm(Table table, OVERLAPPED* record)
{
    const std::lock_guard lock(mutex_);
    Watch& watch = watches_[static_cast<int>(table)];
    if (watch.refusal != NO_ERROR)
        return watch.refusal;

    record->Internal = STATUS_PENDING;
    watch.record = record;
    // Only one of the two sets the last error as well, so that both ways are in use.
    if (table == Table::Addresses)
        SetLastError(ERROR_IO_PENDING);
    return ERROR_IO_PENDING;
}

bool NetworkChanges::cancel(const OVERLAPPED* record)
{
    const std::lock_guard lock(mutex_);
    return std::ranges::any_of(
        watches_, [&](Watch& watch) { return watch.record == record && Complete(watch.record); });
}

FARPROC NetworkChanges::interfaceFunction(std::string_view name) const
{
    if (hasInterfaceWatch_ && name == "NotifyIpInterfaceChange")
        return std::bit_cast<FARPROC>(&Register);
    if (hasInterfaceWatch_ && name == "CancelMibChangeNotify2")
        return std::bit_cast<FARPROC>(&Unregister);
    return nullptr;
}
