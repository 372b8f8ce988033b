// tovik's test settings: discovery targets, bind address and serial port list from the environment.
#include "backends/toviklib/session/LnOptions.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Sets or clears all three variables, so each case starts from what it names.
void setAll(const char* discovery, const char* bind, const char* serial)
{
    // A null value removes the variable, while an empty string sets it to empty. fromEnvironment
    // treats the two differently, so they must not be merged.
    for (auto [name, value] :
         {std::pair{tovik::LnOptions::kDiscoveryVariable, discovery}, std::pair{tovik::LnOptions::kBindVariable, bind},
          std::pair{tovik::LnOptions::kSerialVariable, serial}}) {
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
}

} // namespace

TEST(LnOptions, EnvironmentReplacesTheSearchTargetsAndThePortList)
{
    // Clears whatever the calling shell may have set, so that the defaults are really what is
    // read.
    setAll(nullptr, nullptr, nullptr);
    auto o = tovik::LnOptions::fromEnvironment();
    EXPECT_FALSE(o.discovery) << "unset: the broadcast of the GUI's card";
    EXPECT_TRUE(o.bindIp.empty());
    EXPECT_FALSE(o.serialPorts) << "unset: the system's port list";

    // A target without a port gets 10086. Spaces around the bind address are trimmed, and the
    // empty entry between the two commas is dropped.
    setAll("127.0.0.5,127.0.0.6:2000", " 127.0.0.9 ", "/tmp/a,,/tmp/b");
    o = tovik::LnOptions::fromEnvironment();
    ASSERT_TRUE(o.discovery);
    EXPECT_EQ(*o.discovery, (std::vector<qimo::DiscoveryTarget>{{"127.0.0.5", 10086}, {"127.0.0.6", 2000}}));
    EXPECT_EQ(o.bindIp, "127.0.0.9");
    EXPECT_EQ(o.serialPorts, (std::vector<std::string>{"/tmp/a", "/tmp/b"}));

    // For both lists, an optional without a value means the default, and an empty list means none.
    setAll("broadcast.please", "nonsense", "");
    o = tovik::LnOptions::fromEnvironment();
    ASSERT_TRUE(o.discovery);
    EXPECT_TRUE(o.discovery->empty()) << "an invalid list means no search at all, never the broadcast";
    EXPECT_TRUE(o.bindIp.empty()) << "an invalid bind address is ignored";
    ASSERT_TRUE(o.serialPorts);
    EXPECT_TRUE(o.serialPorts->empty()) << "set but empty: no serial port is opened";
    // The environment belongs to the whole process, so later tests would otherwise see these
    // values.
    setAll(nullptr, nullptr, nullptr);
}
