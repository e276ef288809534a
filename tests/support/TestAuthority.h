#pragma once

#include <string>

/// The certificates that a test server can show.
enum class Certificate
{
    Trusted,          ///< For 127.0.0.1 and localhost, from an authority that the machine trusts.
    UnknownAuthority, ///< For the same names, from an authority that it does not know.
    WrongName,        ///< From the trusted authority, for another host.
};

/// Linux paths of PEM files.
struct CertificateFiles
{
    std::string certificate;
    std::string key;
};

/// The first test of a run that asks makes the authorities, and puts the trusted one into the Root store of
/// the Wine prefix. All others share them, so no test changes that store while another relies on it.
CertificateFiles FilesOf(Certificate certificate);
