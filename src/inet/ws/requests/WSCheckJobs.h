#pragma once

#include "inet/ws/requests/WSJob.h"

// The questions that the service answers with its status alone.

class WSCheckServiceJob : public WSJob
{
public:
    WSCheckServiceJob() = default;

    std::optional<std::string> PrepareData() override { return std::string(); }
};

class WSCheckFileJob : public WSJob
{
public:
    explicit WSCheckFileJob(std::wstring path) : path_(std::move(path)) {}

    std::optional<std::string> PrepareData() override { return pack(path_); }

private:
    const std::wstring path_;
};

class WSCheckPermJob : public WSJob
{
public:
    WSCheckPermJob(std::wstring user, std::wstring domain, std::wstring path)
        : user_(std::move(user)), domain_(std::move(domain)), path_(std::move(path))
    {
    }

    std::optional<std::string> PrepareData() override { return pack(user_, domain_, path_); }

private:
    const std::wstring user_;
    const std::wstring domain_;
    const std::wstring path_;
};
