#pragma once

#include "DorAgentComDll.h"

#include <windows.h>

// clang-format off
#define FOR_EACH_EXPORT(apply) \
    apply(CancelJob) apply(CheckPermArray_syn) apply(CloseRemoteFile_syn) \
    apply(DeinitDorComDll) apply(DeletePackage) apply(EnableCheckCacheExpiration) \
    apply(FileArrayExists_syn) apply(FileExists_syn) apply(FileExists_syn1) \
    apply(GetAdditionalFile) apply(GetAdditionalFile_syn) apply(GetAdditionalFiles) \
    apply(GetAdditionalFiles_syn) apply(GetCachedItems) apply(GetConfig) \
    apply(GetConfig_syn) apply(GetDDCComputer) apply(GetDDCUser) \
    apply(GetDDC_syn) apply(GetDDS) apply(GetDDS_syn) \
    apply(GetInvConfig) apply(GetJobPriority) apply(GetJobStatus) \
    apply(GetPackage) apply(GetReadOnFile02_syn) apply(GetReadOnFile_syn) \
    apply(GetVarComputer) apply(GetVarUser) apply(GetVar_syn) \
    apply(InitDorComDll) apply(Init_syn) apply(IsJobExist) \
    apply(IsTransportActive) apply(KeepSMBConnectionsOpen) apply(ListenPipe) \
    apply(ListenPort) apply(MapDrive) apply(MarkPackageAsInstalled) \
    apply(OpenRemoteFile_syn) apply(OpenSmbConnection) apply(PackageCached_syn) \
    apply(PackageExist) apply(ProtoAsString) apply(ProtoFromString) \
    apply(PushMessage) apply(PutLog) apply(PutLog_syn) \
    apply(ReadAll_syn) apply(ReadRemoteFile_syn) apply(RegisterNotification) \
    apply(ReloadConfigData) apply(ResumeJob) apply(SendInvFile) \
    apply(SendInvFile_syn) apply(SendInvFiles_syn) apply(SendUDPMessage) \
    apply(SendUdpPackageAnswer) apply(SendUdpTextMessage) apply(SetConfigMode) \
    apply(SetJobPriority) apply(SuspendJob) apply(TriggerPolling) \
    apply(UnmapDrive) apply(UnregisterNotification) apply(WriteRemoteFile_syn)
// clang-format on

/// The built DLL, loaded as a host loads it, with one member for each exported function. While it is loaded
/// it is the code under test.
class LoadedDll
{
public:
    LoadedDll() { load(); }
    LoadedDll(const LoadedDll&) = delete;
    LoadedDll& operator=(const LoadedDll&) = delete;
    ~LoadedDll() { unload(); }

    void load();
    void unload();
    HMODULE module() const { return module_; }

    // A member's name cannot stand in parentheses without a warning of the compiler's.
    // NOLINTNEXTLINE(bugprone-macro-parentheses)
#define DECLARE_EXPORT(name) decltype(&::name) name = nullptr;
    FOR_EACH_EXPORT(DECLARE_EXPORT)
#undef DECLARE_EXPORT

private:
    HMODULE module_ = nullptr;
};
