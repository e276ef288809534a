#pragma once

#include "ServerCallbacks.h"

#include <string>
#include <vector>

namespace hlvn_file
{
class ini_file;
}

/// A depot server that is assigned to this computer, with its accounts in the order of their sources.
///
/// In both classes only the constructor that reads a section makes Initialized() true: a copy starts out
/// false, and an assignment leaves the flag alone. What a section lacks is traced.
class DOR_API DorvaneServer
{
public:
    class DOR_API Credential
    {
    public:
        Credential();
        Credential(hlvn_file::ini_file& file, std::string section);
        Credential(const Credential& other);
        Credential& operator=(const Credential& other);
        virtual ~Credential();

        bool operator==(const Credential& other) const;
        bool operator!=(const Credential& other) const;
        /// Compares the sources alone, by code unit.
        bool operator<(const Credential& other) const;

        /// True when the section has a source, a user and a password, of which the last may be empty.
        bool ReadData(hlvn_file::ini_file& file, std::string section);

        std::wstring Source() const;
        std::wstring UserName() const;
        /// As the file holds it, in its protected form.
        std::wstring Password() const;
        bool Initialized() const;
        bool IsPasswordSet() const;
        /// For the trace; it does not show the password.
        std::wstring DataAsMessageString() const;

    private:
        bool ReadSource(const hlvn_file::ini_file& file, const std::string& section);
        bool ReadUser(const hlvn_file::ini_file& file, const std::string& section);
        bool ReadPassword(const hlvn_file::ini_file& file, const std::string& section);
        void Clear();

        std::wstring source_;
        std::wstring user_;
        std::wstring password_;
        bool initialized_ = false;
    };

    DorvaneServer(hlvn_file::ini_file& file, std::string section);
    DorvaneServer(const DorvaneServer& other);
    DorvaneServer& operator=(const DorvaneServer& other);
    virtual ~DorvaneServer();

    /// Compares the roles and the accounts, but not the names.
    bool operator==(const DorvaneServer& other) const;

    /// Replaces the content. True when the section has a server name and a complete account.
    bool ReadAssignedDorvaneServer(hlvn_file::ini_file& file, std::string section);

    /// Adds all accounts of the other server, equal ones too, and answers their number.
    int AddCredential(const DorvaneServer& other);
    /// False, with `credential` unchanged, when there is no account at that place.
    bool GetCredential(int index, Credential& credential) const;
    int GetNumberCredentials() const;

    std::wstring Servername() const;
    std::wstring Role() const;
    bool Initialized() const;

    /// Tests one account after the other and hands the first usable one to `found`. An unknown server name
    /// and a lack of tokens end the tests, because no other account would fare better.
    bool CheckServerAvailabity(ServerTestCallback test, ServerFoundCallback found) const;

    /// One line for each account.
    void TraceData() const;

private:
    friend class AssignedDorvaneServers;

    void Clear();

    std::vector<Credential> credentials_;
    std::wstring servername_;
    std::wstring role_;
    bool initialized_ = false;
};
