#include "DHCPOptionsConfig.h"
#include "ProtoConfig.h"
#include "foundation/config/TransportConfig.h"

#include <gmock/gmock.h>

namespace
{
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;

TEST(ProtocolEntry, StartsInactiveAndKeepsOneValueForEachExactKey)
{
    ProtoConfig entry;
    EXPECT_EQ(entry.GetPriority(), -1);
    EXPECT_FALSE(entry.IsActive());
    EXPECT_EQ(entry.GetName() + entry.GetType(), L"");
    EXPECT_THAT(entry.GetParameters(), IsEmpty());

    entry.AppendParameter(L"Port", L"80");
    entry.AppendParameter(L"Port", L"8080");
    entry.AppendParameter(L"port", L"");
    EXPECT_THAT(entry.GetParameters(), ElementsAre(Pair(L"Port", L"8080"), Pair(L"port", L"")));
    EXPECT_EQ(entry.GetParameter(L"PORT"), L"");
    EXPECT_EQ(entry.GetParameter(L"port"), L"");
}

TEST(DhcpOptionTable, ForgetsTheIdsOrTheWholeTable)
{
    DHCPOptionsConfig table;
    for (const auto* name : {L"DorvaneServer", L"DorUser", L"DorPW"})
        table.AppendOption(name, 200);
    table.AppendOption(L"DorUser", 201);
    const DHCPOptionsConfig copy = table;

    table.UnsetValues();
    EXPECT_THAT(table.GetOptions(),
                ElementsAre(Pair(L"DorPW", 0), Pair(L"DorUser", 0), Pair(L"DorvaneServer", 0)));
    EXPECT_THAT(copy.GetOptions(),
                ElementsAre(Pair(L"DorPW", 200), Pair(L"DorUser", 201), Pair(L"DorvaneServer", 200)));

    table.Clear();
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(table.size(), 0u);
}

TEST(CurrentServer, BecomesTheServerOfEveryProtocolEntry)
{
    TransportConfig& config = TransportConfig::Instance();
    config.SetCurrentServer(L"first");
    EXPECT_EQ(config.GetCurrentServername(), L"first");
    EXPECT_THAT(config.GetProtocols(), IsEmpty());

    config.Update([](TransportSettings& settings) {
        settings.protocols.resize(2);
        settings.protocols[0].AppendParameter(L"Servername", L"old");
    });
    config.SetCurrentServer(L"depot");
    for (const ProtoConfig& entry : config.GetProtocols())
        EXPECT_EQ(entry.GetParameter(L"Servername"), L"depot");
}
} // namespace
