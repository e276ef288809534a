#pragma once

#include <windows.h>

#include <string>

/// One job's share in a depot access token.
///
/// A depot limits its downloads by a folder of token files. An agent takes a token by renaming a file to its
/// own name, which only one agent can win, and gives it back by renaming it again. All jobs of this process
/// share the one token that it holds of a folder.
class Token
{
public:
    /// The token folder is reached by the path `folder`. `identity` is the path that all its users in this
    /// process know it by, which differs for a job that had to connect by the server's address.
    Token(std::wstring folder, const std::wstring& identity);
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;
    /// The last holder gives the token back.
    ~Token();

    /// False when the depot has no token to give. Call it once.
    [[nodiscard]] bool Reserve();

private:
    enum class Attempt
    {
        Taken,
        Lost, ///< Another agent was at the same file, or every file was held open.
        Failed,
    };

    void Release();
    bool takeFromDepot() const;
    void EnsureReleased() const;
    Attempt ReserveTokenFile() const;
    /// The system's result.
    DWORD MoveToken(const std::wstring& source) const;
    void MoveBack() const;
    std::wstring GetClientTokenName() const;

    const std::wstring folder_;
    const std::wstring key_;
    /// The token file under this agent's name.
    std::wstring clientFile_;
    bool holds_ = false;
};
