/*
 * Makes server certificates with openssl and hands out their paths. A request goes through
 * AuthorityFolder, which lets one process at a time check for the ready mark. Without the mark it
 * runs the script, puts the known authority into the machine's Root store and sets the mark last.
 */
#include "support/TestAuthority.h"

#include "foundation/system/ScopeExit.h"
#include "support/Folder.h"
#include "support/Linux.h"

#include <wincrypt.h>

#include <stdexcept>

namespace
{
// Runs with the target folder as $0 and stops at the first command that fails. The three server
// certificates share server.key and differ in issuer or host name. Only the known authority is
// exported as DER, for the store; the stranger stays out of it.
constexpr auto MakeCertificates = R"(
set -e
cd "$0"
exec >openssl.log 2>&1
authority() {
    openssl req -x509 -newkey rsa:2048 -nodes -days 30 -keyout $1.key -out $1.pem -subj "/CN=$2"
}
server() {
    openssl req -x509 -key server.key -CA $2.pem -CAkey $2.key -days 30 -out $1.pem -subj "/CN=$3" \
        -addext basicConstraints=CA:FALSE -addext extendedKeyUsage=serverAuth -addext "subjectAltName=$4"
}
authority known "DorAgentComDll test authority"
authority stranger "Unknown authority"
openssl genrsa -out server.key 2048
# Wine compares an address with the DNS names only.
loopback=DNS:localhost,DNS:127.0.0.1,IP:127.0.0.1
server trusted known 127.0.0.1 $loopback
server unknown stranger 127.0.0.1 $loopback
server wrongname known elsewhere.invalid DNS:elsewhere.invalid
openssl x509 -in known.pem -outform DER -out known.der
)";

/// It takes the place of the authority of an earlier run, which has the same name.
bool TrustAuthority(const std::string& der)
{
    const HCERTSTORE store =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
    const ScopeExit close([store] { CertCloseStore(store, 0); });
    // Each search starts from the beginning, as the deletion frees the context it found, even when
    // it fails. So nothing is left to release here.
    while (const auto earlier =
               CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_SUBJECT_STR_W,
                                          L"DorAgentComDll test authority", nullptr))
    {
        if (!CertDeleteCertificateFromStore(earlier))
            return false;
    }
    // After a deletion, Wine no longer saves the store when it is closed.
    return CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING,
                                            reinterpret_cast<const BYTE*>(der.data()),
                                            static_cast<DWORD>(der.size()), CERT_STORE_ADD_ALWAYS, nullptr) &&
           CertControlStore(store, 0, CERT_STORE_CTRL_COMMIT, nullptr);
}

Folder AuthorityFolder()
{
    // The name makes other test processes wait too. The release also happens when a step below
    // throws.
    const UniqueHandle mutex(CreateMutexW(nullptr, FALSE, L"TestAuthority"));
    WaitForSingleObject(mutex.get(), INFINITE);
    const ScopeExit release([&] { ReleaseMutex(mutex.get()); });

    // Beside the tests' own folders, where every run starts with nothing.
    const std::wstring scratch = Scratch().path();
    // Swaps the last part of the path: C:\run\one becomes C:\run\authority.
    Folder folder(scratch.substr(0, scratch.rfind(L'\\')) + L"\\authority");
    if (folder.exists(L"ready"))
        return folder;

    // The script sends its output to openssl.log, which supplies the text of the error.
    if (RunLinux({"sh", "-c", MakeCertificates, LinuxPath(folder.makeFolder())}) != 0)
        throw std::runtime_error("openssl failed: " + folder.read(L"openssl.log").value_or(""));
    if (!TrustAuthority(folder.read(L"known.der").value()))
        throw std::runtime_error("The Root store refused the test authority");
    // Written last, so that after a failed attempt the next caller does all the steps again.
    folder.write(L"ready", "");
    return folder;
}
} // namespace

CertificateFiles FilesOf(Certificate certificate)
{
    // In the order of the Certificate enumerators, which serve as the index.
    constexpr const wchar_t* Names[] = {L"trusted.pem", L"unknown.pem", L"wrongname.pem"};
    const Folder folder = AuthorityFolder();
    return {LinuxPath(folder.path(Names[static_cast<int>(certificate)])),
            LinuxPath(folder.path(L"server.key"))};
}
