// The three places sevra reads a device key, each with its own rule, on keys with missing,
// empty and extra parts.
#include "backends/sevralib/commands/DeviceActions.h"
#include "backends/sevralib/device/VirtualDevice.h"
#include "backends/sevralib/scene/DeviceReports.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct Parts {
    std::string type, model, address;
};

} // namespace

// A virtual unit's devId and name: the third part up to a fourth; none without a third part.
TEST(DeviceKeySites, VirtualUnitsTakeTheThirdPartAndNeedOne)
{
    const struct {
        const char* key;
        std::optional<std::string> address;
    } cases[] = {
        {"Speaker/TQ61W/vir-7", "vir-7"},
        {"Digital Processor/LN 3100/192.168.1.3", "192.168.1.3"},
        {"a/b/c/d", "c"},
        {"a/b/c/", "c"},
        {"a//c", "c"},
        {"//c", "c"},
        {"a/b/", std::nullopt},
        {"a/b//d", std::nullopt},
        {"a/b", std::nullopt},
        {"a", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sevra::addressOfPath(c.key), c.address) << c.key;
}

// The header of a new virtual unit: the three parts as they stand (an empty type or model
// included); no header without a third part.
TEST(DeviceKeySites, VirtualHeaderSplitsTheKeyAndNeedsAThirdPart)
{
    const struct {
        const char* key;
        std::optional<Parts> parts;
    } cases[] = {
        {"Speaker/TQ61W/vir-7", Parts{"Speaker", "TQ61W", "vir-7"}},
        {"a/b/c/d", Parts{"a", "b", "c"}},
        {"a/b/c/", Parts{"a", "b", "c"}},
        {"a//c", Parts{"a", "", "c"}},
        {"//c", Parts{"", "", "c"}},
        {"a/b/", std::nullopt},
        {"a/b//d", std::nullopt},
        {"a/b", std::nullopt},
        {"a", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto h = sevra::actions::virtualHeader(c.key, 1);
        ASSERT_EQ(h != nullptr, c.parts.has_value()) << c.key;
        if (!h)
            continue;
        EXPECT_EQ(h->ty1, c.parts->type) << c.key;
        EXPECT_EQ(h->ty2, c.parts->model) << c.key;
        EXPECT_EQ(h->addr, c.parts->address) << c.key;
        EXPECT_EQ(h->name, c.parts->address) << c.key;
    }
}

// The header of a found unit: every part that is there, the missing ones empty; never refused.
TEST(DeviceKeySites, FoundHeaderTakesWhatPartsThereAre)
{
    const struct {
        const char* key;
        Parts parts;
    } cases[] = {
        {"Speaker/TQ61W/FAKE-1", {"Speaker", "TQ61W", "FAKE-1"}},
        {"a/b/c/d", {"a", "b", "c"}},
        {"a//c", {"a", "", "c"}},
        {"/b/c", {"", "b", "c"}},
        {"a/b/", {"a", "b", ""}},
        {"a/b//d", {"a", "b", ""}},
        {"a/b", {"a", "b", ""}},
        {"a/", {"a", "", ""}},
        {"a", {"a", "", ""}},
        {"/", {"", "", ""}},
        {"", {"", "", ""}},
    };
    for (const auto& c : cases) {
        const auto h = sevra::foundDeviceHeader(c.key, "Left", 1, 1);
        ASSERT_TRUE(h) << c.key;
        EXPECT_EQ(h->ty1, c.parts.type) << c.key;
        EXPECT_EQ(h->ty2, c.parts.model) << c.key;
        EXPECT_EQ(h->addr, c.parts.address) << c.key;
    }
}
