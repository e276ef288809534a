#pragma once

#include "support/Folder.h"

#include <map>
#include <mutex>

/// The bytes of a number on the wire. The width is that of the type.
template <class Number>
std::string Wire(Number number)
{
    return {reinterpret_cast<const char*>(&number), sizeof number};
}

/// One record of the answer to a list request.
std::string ListRecord(const std::string& name, uint64_t size, int64_t time = SomeTime, bool isFolder = false,
                       const std::string& digest = "");

/// The depot's side of the commands in docs/web-service.md, over a folder that is laid out as EntryFor()
/// says. It shares no code with the library, so that a mistake in the format does not cancel out.
class WebService
{
public:
    enum Command : uint16_t
    {
        Ddc,
        Dds,
        Variables,
        PutLog,
        List,
        GetFile,
        CheckService = 7,
        PutInventory,
        Config,
        CheckFile,
        GetAdditionalFile,
        CheckPermission,
        Open,
        Read,
        Write,
        Close,
    };

    struct Answer
    {
        uint16_t status = 1;
        std::string body;
        /// These bytes of a file follow the body, without ever being in memory whole.
        UniqueHandle file;
        uint64_t fileBytes = 0;
    };

    /// The one user who may read nothing.
    static constexpr auto BannedUser = L"guest";

    explicit WebService(Folder root) : root_(std::move(root)) {}

    /// Any thread may ask. Texts are Latin-1, as in a host that has set no locale.
    Answer answer(uint16_t command, std::string_view body);

private:
    class Fields;

    Answer dispatch(uint16_t command, Fields& fields);
    Answer clientFile(uint16_t command, Fields& fields) const;
    Answer list(Fields& fields) const;
    Answer getFile(Fields& fields) const;
    Answer getAdditionalFile(Fields& fields) const;
    Answer checkPermission(Fields& fields) const;
    Answer open(Fields& fields);
    Answer useHandle(uint16_t command, Fields& fields);

    Folder area(Fields& fields) const;
    std::string handleRecord(int64_t handle, const std::wstring& name) const;

    const Folder root_;
    std::mutex mutex_;
    std::map<int64_t, std::wstring> handles_;
    int64_t lastHandle_ = 4710;
};
