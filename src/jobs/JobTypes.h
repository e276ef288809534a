#pragma once

#include "DorAgentComDll.h"

enum class JobType : int32_t
{
    ConfigFile = 1,
    LogUpload = 2, ///< Also a message.
    Package = 3,
    Send = 4, ///< No request makes one.
    FileExists = 5,
    FileCheck = 6,
    FilePermission = 7,
    AdditionalFile = 8,
    AdditionalFiles = 9,
    InventoryConfig = 11,
    InventoryUpload = 12,
    ServerCheck = 13,
    OpenRemoteFile = 14,
    ReadRemoteFile = 15,
    WriteRemoteFile = 16,
    CloseRemoteFile = 17,
    BandwidthMeasurement = 18,
};

enum class JobKind : int32_t
{
    List = 1,
    Single = 2,
    ServerCheck = 4,
};

enum class ConfigFileType : int32_t
{
    UserDdc = 1,
    ComputerDdc = 2,
    Dds = 3,
    UserVariables = 4,
    ComputerVariables = 5,
    Configuration = 6,
};

enum class JobState : int32_t
{
    Queued = DOR_JOB_QUEUED,
    Running = DOR_JOB_RUNNING,
    Suspended = DOR_JOB_SUSPENDED,
    Cancelled = DOR_JOB_CANCELLED,
    Failed = DOR_JOB_FAILED,
    Succeeded = DOR_JOB_SUCCEEDED,
};

/// The remote-file jobs also store positive values, which are Windows errors.
enum class JobErrorCode : int32_t
{
    None = 0,
    Unreachable = DOR_ERROR_UNREACHABLE,
    NoToken = DOR_ERROR_NO_TOKEN,
    DiskSpace = DOR_ERROR_DISK_SPACE,
    Bandwidth = DOR_ERROR_BANDWIDTH,
    AccessDenied = DOR_ERROR_ACCESS_DENIED,
    NameNotFound = DOR_ERROR_NAME_NOT_FOUND,
};

enum class FailureClass
{
    None,
    Connection, ///< After a package download, this disables the protocol for a minute.
    Other,
};

/// The host may pass any number as a priority; these have a meaning for the worker thread.
namespace JobPriority
{
inline constexpr int32_t Low = 1;
inline constexpr int32_t Normal = 2;
inline constexpr int32_t High = 3;
} // namespace JobPriority

/// The values of the job parameter Location.
enum class JobLocation : int32_t
{
    Local = 1,
    Remote = 2,
};

/// The values of FileExistEntry::status.
namespace FileExistStatus
{
inline constexpr int32_t OutsideCache = -1;
inline constexpr int32_t Missing = 0;
inline constexpr int32_t Found = 1;
} // namespace FileExistStatus
