#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

// The toolchain and the JSON library are wired up.
TEST(Toolchain, JsonDumpIsCompactAndOrdered)
{
    nlohmann::json j;
    j["sf"] = "0+37";
    j["ch"] = "0+0";
    EXPECT_EQ(j.dump(), R"({"ch":"0+0","sf":"0+37"})");
}
