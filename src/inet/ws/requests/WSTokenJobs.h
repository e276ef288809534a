#pragma once

#include "inet/ws/requests/WSJob.h"
#include "jobs/remote/TokenFile.h"

// The requests on a file that the service holds open for the host.

/// Every answer begins with the service's record of the file, which refreshes the TokenFile.
class WSTokenJob : public WSJob
{
protected:
    WSTokenJob(std::wstring_view component, TokenFile& tokenFile) : WSJob(component), token(tokenFile) {}

    /// The body by which the service finds the open file.
    std::optional<std::string> packRecord() const;
    /// Takes the record off the front of an answer. One that is cut short keeps the fields before the cut,
    /// and answers false.
    bool takeRecord(std::string_view& answer);

    TokenFile& token;
};

class WSOpenToken : public WSTokenJob
{
public:
    struct Options
    {
        int32_t access;
        int32_t share;
        int32_t mode;
        /// The seconds for which the service keeps a handle that is not used.
        int32_t closeTimeOut;
    };

    WSOpenToken(TokenFile& tokenFile, std::wstring path, const Options& options);

    std::optional<std::string> PrepareData() override;
    bool SaveResponse(std::string_view answer) override;

private:
    const std::wstring path_;
    const Options options_;
};

class WSReadToken : public WSTokenJob
{
public:
    /// `output` changes only when the request succeeds.
    WSReadToken(TokenFile& tokenFile, std::string& output);

    std::optional<std::string> PrepareData() override;
    bool SaveResponse(std::string_view answer) override;

private:
    std::string& output_;
};

class WSWriteToken : public WSTokenJob
{
public:
    WSWriteToken(TokenFile& tokenFile, std::string data);

    std::optional<std::string> PrepareData() override;
    bool SaveResponse(std::string_view answer) override;

private:
    const std::string data_;
};

class WSCloseToken : public WSTokenJob
{
public:
    explicit WSCloseToken(TokenFile& tokenFile);

    std::optional<std::string> PrepareData() override;
    bool SaveResponse(std::string_view answer) override;
};
