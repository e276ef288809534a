/*
 * Checks the command line that RsyncCommand builds from a job description, without starting a
 * process. A helper fills in whatever parameters a case leaves out, so each table row shows just
 * what matters to it. The expected texts pin down which side is source and which is target, how
 * names are escaped and trimmed, and which options appear. Input that could end an argument early
 * or pass for an option must give no command line at all.
 */
#include "inet/rsync/RsyncCommand.h"

#include "support/Configuration.h"
#include "support/JobDescriptions.h"
#include "support/UnitTest.h"

namespace
{
using RsyncCommandTest = UnitTest;

// Neither merge nor insert overwrites a key that is present, so the case's own values win over
// those of the entry, and these win over the defaults below. An empty value counts as present: a
// case that sets Username to nothing gets no user. The result is nullopt when RsyncCommand refuses
// the parameters.
std::optional<std::wstring> CommandLine(JobType type, Parameters parameters = {})
{
    parameters.merge(EntryFor(L"", L"").parameters);
    parameters.insert({{L"Servername", L"S"},
                       {L"Username", L"DOM\\agent"},
                       {L"CONFIG_FILE", L"3"},
                       {L"LocalDir", L"C:\\my data"},
                       {L"LocalFileName", L"here.xml"},
                       {L"RemoteFileName", L"sub\\there.xml"},
                       {L"PackagePath", L"tools\\app"}});

    const ComJobDescription description = DescriptionWith(type, JobKind::Single, parameters);
    return RsyncCommand(description, description.getRemoteFileName()).buildCommandLine();
}

TEST_F(RsyncCommandTest, NamesSourceAndTargetOfEachJob)
{
    using enum JobType;
    // A double colon addresses a module of the daemon, a single one a path over the remote shell;
    // "True" with a capital keeps the double colon here. The domain DOM is dropped from the user.
    // Downloads name the depot first and uploads the local file first. Jobs that fetch a folder
    // add -R and --delete, and "/./" marks where the part begins that rsync repeats at the target.
    // FileExists carries "sub" into its target itself because it runs without -R.
    const std::tuple<JobType, Parameters, std::wstring> cases[] = {
        {ConfigFile, {}, LR"(-rav "agent@S::dds/sub/there.xml" "/cygdrive/C/my data/here.xml")"},
        {AdditionalFile,
         {{L"Rsync_SSH", L"true"}, {L"RemoteDirAdditionalFiles", L"/srv/"}, {L"LocalDir", L"d:\\"}},
         LR"(-rav "agent@S:/srv/sub/there.xml" "/cygdrive/d/here.xml")"},
        {LogUpload, {{L"Username", L""}}, LR"(-rav "/cygdrive/C/my data/here.xml" "S::logs/here.xml")"},
        {InventoryUpload,
         {{L"LocalDir", L"\\\\pc\\share"}, {L"Rsync_SSH", L"True"}},
         LR"(-rav "//pc/share/here.xml" "agent@S::inventory/here.xml")"},
        {Package, {}, LR"(-ravR --delete  "agent@S::packages/./tools/app" "/cygdrive/C/my data/")"},
        {Package,
         {{L"Rsync_SSH", L"true"}, {L"RemoteDirPackage", L"/srv/depot/packages"}},
         LR"(-ravR --delete  "agent@S:/srv/depot/packages/./tools/app" "/cygdrive/C/my data/")"},
        {AdditionalFiles,
         {{L"RemoteDirAdditionalFiles", L"depot/additional"}},
         LR"(-ravR --delete  "agent@S::depot/additional/./" "/cygdrive/C/my data/")"},
        {InventoryConfig,
         {{L"Rsync_SSH", L"true"}, {L"RemoteDirInvConfig", L"srv/invconfig/"}},
         LR"(-ravR --delete  "agent@S:srv/invconfig/./" "/cygdrive/C/my data/")"},
        {FileExists, {}, LR"(-rav "agent@S::packages/sub/there.xml" "/cygdrive/C/my data/sub/")"},
        {FileCheck,
         {{L"SearchDir", L"app"}, {L"RemoteFileName", L"a.inf"}},
         LR"(-rav "agent@S::packages/app/a.inf" "/cygdrive/C/my data/")"},
    };
    // The whole line is compared, including the two blanks after --delete.
    for (const auto& [type, parameters, rest] : cases)
        EXPECT_EQ(CommandLine(type, parameters), L"rsync.exe --progress " + rest);
}

TEST_F(RsyncCommandTest, EscapesWhatWouldBeAPatternInASource)
{
    using enum JobType;
    // Over the daemon the first level is the module's name, which is no pattern, so "pack*[1]"
    // stays as it is while "a?" becomes "a\?". Over the shell there is no module and "[p]" is
    // escaped too. An upload names the depot as its target, where a pattern has no meaning, so the
    // log's name is left alone.
    const std::tuple<JobType, Parameters, std::wstring> cases[] = {
        {Package,
         {{L"RemoteDirPackage", L"pack*[1]\\a?"}, {L"PackagePath", L"*\\App?\\[A]pp2"}},
         LR"("agent@S::pack*[1]/a\?/./\*/App\?/\[A]pp2")"},
        {Package,
         {{L"Rsync_SSH", L"true"}, {L"RemoteDirPackage", L"/srv/[p]"}, {L"PackagePath", L"a?"}},
         LR"("agent@S:/srv/\[p]/./a\?")"},
        {ConfigFile, {{L"RemoteFileName", L"*.xml"}}, LR"("agent@S::dds/\*.xml")"},
        {LogUpload, {{L"LocalFileName", L"a[1]*.log"}}, LR"("agent@S::logs/a[1]*.log")"},
    };
    for (const auto& [type, parameters, depot] : cases)
        EXPECT_THAT(CommandLine(type, parameters).value(), testing::HasSubstr(depot));
}

TEST_F(RsyncCommandTest, PassesEachNameFromOutsideAsTheNameOfItsOwnFolder)
{
    using enum JobType;
    // This configured folder has a "/./" of its own, which must stay and be followed by the one
    // that the command sets before the package.
    const Parameters remoteShell{{L"Rsync_SSH", L"true"}, {L"RemoteDirPackage", L"/srv/./depot"}};
    // Dot levels vanish from names, and so do dots and blanks at the end of a level:
    // "tools..\other. ." becomes "tools/other". The configured folder is kept as written, so
    // "packages/./" leads to "packages/././tools/app". A leading dash is kept, since the text in
    // front of it within the same argument stops it from being read as an option.
    const std::tuple<JobType, Parameters, std::wstring> cases[] = {
        {Package, {{L"PackagePath", L"tools\\.\\.\\other\\."}}, LR"("agent@S::packages/./tools/other")"},
        {Package, {{L"PackagePath", L".\\App"}}, LR"("agent@S::packages/./App")"},
        {Package, {{L"PackagePath", L"tools..\\other. ."}}, LR"("agent@S::packages/./tools/other")"},
        {Package, {{L"PackagePath", L"tools \\other "}}, LR"("agent@S::packages/./tools/other")"},
        {Package, {{L"RemoteDirPackage", L"packages/./"}}, LR"("agent@S::packages/././tools/app")"},
        {Package, {{L"PackagePath", L"-e sh"}}, LR"("agent@S::packages/./-e sh")"},
        {Package,
         {{L"RemoteDirPackage", L"packages//"}, {L"PackagePath", L"-App\\."}},
         LR"("agent@S::packages//./-App")"},
        {Package, {{L"PackagePath", L"tools\\-App"}}, LR"("agent@S::packages/./tools/-App")"},
        {ConfigFile,
         {{L"RemoteFileName", L".\\sub \\.\\there.xml."}, {L"LocalFileName", L"here.xml. "}},
         LR"("agent@S::dds/sub/there.xml" "/cygdrive/C/my data/here.xml")"},
        {LogUpload,
         {{L"LocalFileName", L"--remove-source-files"}},
         LR"("/cygdrive/C/my data/--remove-source-files" "agent@S::logs/./--remove-source-files")"},
        {LogUpload,
         {{L"LocalFileName", L".\\sub.\\.\\x.log "}},
         LR"("/cygdrive/C/my data/sub/x.log" "agent@S::logs/sub/x.log")"},
        {FileExists,
         {{L"RemoteFileName", L"sub.\\there.xml."}},
         LR"("agent@S::packages/sub/there.xml" "/cygdrive/C/my data/sub/")"},
        {FileCheck,
         {{L"SearchDir", L".\\app.\\."}, {L"RemoteFileName", L"-a.inf"}},
         LR"("agent@S::packages/app/-a.inf")"},
    };
    for (const auto& [type, parameters, arguments] : cases)
        EXPECT_THAT(CommandLine(type, parameters).value(), testing::HasSubstr(arguments));

    // The closing quote and the blank after it belong to the expected text, so a dot level left at
    // the end of the path would not match.
    const std::pair<std::wstring, std::wstring> overTheShell[] = {
        {L"tools\\.\\.", LR"("agent@S:/srv/./depot/./tools" )"},
        {L"tools\\.\\.\\.", LR"("agent@S:/srv/./depot/./tools" )"},
        {L"tools\\.\\other", LR"("agent@S:/srv/./depot/./tools/other" )"},
        {L"other\\.\\.", LR"("agent@S:/srv/./depot/./other" )"},
        {L".\\App", LR"("agent@S:/srv/./depot/./App" )"},
        {L"App\\.", LR"("agent@S:/srv/./depot/./App" )"},
        {L"App. ", LR"("agent@S:/srv/./depot/./App" )"},
    };
    for (const auto& [path, depot] : overTheShell)
    {
        // A copy for each path keeps the shared parameters free of the package of the pass before.
        Parameters parameters = remoteShell;
        parameters[L"PackagePath"] = path;
        EXPECT_THAT(CommandLine(Package, parameters).value(), testing::HasSubstr(depot));
    }
    // With no remote directory the package would follow the colon directly. The "./" gives the
    // path a harmless beginning, so "-App" does not start with its dash.
    EXPECT_THAT(
        CommandLine(Package, {{L"Rsync_SSH", L"true"}, {L"RemoteDirPackage", L""}, {L"PackagePath", L"-App"}})
            .value(),
        testing::HasSubstr(LR"( "agent@S:./-App" )"));
}

// rsync says "file list" only when it is verbose, and a run that has said nothing of the kind gives its
// package back to the cache as current.
TEST_F(RsyncCommandTest, AsksForTheWordsThatTellWhetherAPackageMayHaveChanged)
{
    const Parameters cases[] = {{}, {{L"Rsync_SSH", L"true"}}, {{L"ThrottlingS", L"50"}}};
    for (const Parameters& parameters : cases)
    {
        const std::wstring line = CommandLine(JobType::Package, parameters).value();
        // Cuts out the word of short options, such as "-ravR". Searching the whole line would
        // prove nothing, because "/cygdrive" in the target has a "v" as well.
        const size_t options = line.find(L" -r") + 1;
        EXPECT_THAT(line.substr(options, line.find(L' ', options) - options), testing::HasSubstr(L"v"))
            << line;
    }
}

TEST_F(RsyncCommandTest, ThrottlesFromOneToNinetyNinePercent)
{
    // The limits are tested from both sides: 1 and 99 give the option, while 0, 100 and a word
    // that is no number leave it out. An empty option stands for a line in which -ravR follows
    // --progress after a single blank.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"1", L" --throttle=1 "}, {L"99", L" --throttle=99 "}, {L"0", L""}, {L"100", L""}, {L"fast", L""}};
    for (const auto& [percentage, option] : cases)
    {
        EXPECT_THAT(CommandLine(JobType::Package, {{L"ThrottlingS", percentage}}).value(),
                    testing::StartsWith(L"rsync.exe --progress " + option + L"-ravR --delete "));
    }
}

TEST_F(RsyncCommandTest, RefusesWhatWouldAddAnArgumentOrAnOption)
{
    // A quote would close the argument and let the rest start a new one. A dash matters where the
    // value opens an argument: the user once DOM is removed, the server when there is no user, and
    // the local folder of an upload. A file name may start with a dash, as tested above, because a
    // folder stands before it.
    const Parameters cases[] = {
        {{L"Username", L"a\" --rsh=calc \""}},
        {{L"Username", L"DOM\\--rsh=calc "}},
        {{L"Servername", L"S\" \"T"}},
        {{L"Servername", L"-oProxyCommand=calc"}},
        {{L"Servername", L"--rsh=calc "}, {L"Username", L""}},
        {{L"LocalFileName", L"a\" \"b"}},
        {{L"LocalDir", L"--log-file=x"}},
        {{L"RemoteDirLog", L"logs\" \"more"}},
    };
    for (const Parameters& parameters : cases)
        EXPECT_EQ(CommandLine(JobType::LogUpload, parameters), std::nullopt);
}
} // namespace
