#pragma once

#include "inet/ws/requests/WSJob.h"

// The requests for the agent's configuration files.

/// Where and how an answer is stored.
struct ResultFile
{
    std::wstring path;
    /// Scrambles the content against a casual look. The key is stored with it.
    bool encode = false;
};

/// Whose commands or variables are asked for.
struct WsClient
{
    enum class Target : uint8_t
    {
        User = 0,
        Computer = 1,
    };

    Target target;
    std::wstring name;
    std::wstring domain;
};

/// A request whose answer replaces a local file in one step. After any failure the file is as it was.
class WSResultFileJob : public WSJob
{
protected:
    WSResultFileJob(std::wstring_view component, ResultFile resultFile,
                    const wchar_t* writeFailure = L"Could not write into the file ");

    /// Stores a content in the file's form.
    bool store(std::string_view content, std::optional<UnixTime> time) const;
    /// Stores bytes as they are.
    bool replaceFile(std::string_view bytes, std::optional<UnixTime> time) const;
    /// For a file that the depot lacks. True when no local one is left.
    bool deleteFile() const;

    const ResultFile file;

private:
    const wchar_t* const writeFailure_;
};

class WSDDCJob : public WSResultFileJob
{
public:
    WSDDCJob(WsClient client, ResultFile resultFile);

    std::optional<std::string> PrepareData() override;
    bool SaveResponse(std::string_view answer) override;

private:
    bool report(const wchar_t* what) const;

    const WsClient client_;
    const UnixTime localTime_;
};

class WSDDSJob : public WSResultFileJob
{
public:
    enum class Compression : uint8_t
    {
        None = 0,
        Zlib = 1,
    };

    WSDDSJob(ResultFile resultFile, Compression compression);

    std::optional<std::string> PrepareData() override;
    bool SaveResponse(std::string_view answer) override;

private:
    const Compression compression_;
};

class WSVarJob : public WSResultFileJob
{
public:
    WSVarJob(WsClient client, ResultFile resultFile);

    std::optional<std::string> PrepareData() override;
    bool SaveResponse(std::string_view answer) override;

private:
    const WsClient client_;
};

/// The library reads this file itself, so it is never scrambled.
class WSGetConfigJob : public WSResultFileJob
{
public:
    WSGetConfigJob(std::wstring remoteName, std::wstring localPath);

    std::optional<std::string> PrepareData() override;
    bool SaveResponse(std::string_view answer) override;

private:
    const std::wstring remoteName_;
};
