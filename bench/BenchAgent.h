#pragma once

#include "support/Configuration.h"
#include "support/LoadedDll.h"
#include "support/NetworkProvider.h"
#include "support/PrivateRegistry.h"

/// A host of the built DLL that starts one package download at a time and waits for its end, as a host does.
/// The machine's registry stays as it is, and the share is reached through the network provider's stand-in.
class BenchAgent
{
public:
    explicit BenchAgent(const Folder& local);

    /// Writes the configuration file. Initialising takes it from there.
    void configure(const Configuration& config) const;
    bool start();
    void stop();

    /// Downloads a package whose name and path are `name`, and returns once the library has let go of it.
    JobStatusInfo getPackage(const wchar_t* name);
    void deletePackage(const wchar_t* name);
    int32_t getDds();

    /// Counts the bytes that the library reads from and writes to files while the result lives.
    class FileTraffic;

private:
    const Folder local_;
    LoadedDll dll_;
    PrivateRegistry registry_;
    NetworkProvider network_;
};

class BenchAgent::FileTraffic
{
public:
    FileTraffic();
    uint64_t bytes() const { return *bytes_; }

private:
    std::shared_ptr<std::atomic<uint64_t>> bytes_ = std::make_shared<std::atomic<uint64_t>>(0);
    ImportReplacement read_;
    ImportReplacement write_;
};
