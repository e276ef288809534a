#include "DHCPOptionsConfig.h"
#include "MacAddress.h"
#include "ProtoConfig.h"

#include <gmock/gmock.h>

namespace
{
TEST(LinkedHost, UsesTheExportedClassesAndOwnsWhatTheyReturn)
{
    ProtoConfig entry;
    entry.SetType(ProtoAsString(4));
    entry.AppendParameter(L"RemoteDirPackage", std::wstring(100, L'x'));
    const ProtoConfig copy = entry;
    entry.AppendParameter(L"RemoteDirPackage", L"changed");

    EXPECT_EQ(copy.GetType(), L"WSHTTP");
    EXPECT_EQ(copy.GetParameter(L"RemoteDirPackage"), std::wstring(100, L'x'));

    DHCPOptionsConfig options;
    options.AppendOption(L"DorvaneServer", 200);
    EXPECT_EQ(options.GetOptions(), (DHCPOptionsConfig::Options{{L"DorvaneServer", 200}}));
    EXPECT_EQ(GetMACAddress(), GetNICAddress());
}
} // namespace
