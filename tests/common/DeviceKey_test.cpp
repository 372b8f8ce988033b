// The device key: what parses, what is refused, and the lenient model and address readers.
#include "common/kyv/DeviceKey.h"

#include <gtest/gtest.h>

#include "common/kyv/dev_headers.h"

namespace {

using kyv::DeviceKey;

TEST(DeviceKey, ParsesThreePartsAndWritesThemBack)
{
    struct Case {
        const char* key;
        const char* type;
        const char* model;
        const char* address;
    };
    const Case cases[] = {
        {"Speaker/TQ61W/10.0.0.9", "Speaker", "TQ61W", "10.0.0.9"},
        {"Digital Processor/LN57/7", "Digital Processor", "LN57", "7"},       // a space in the type word
        {"/TQ508RW/127.0.0.51", "", "TQ508RW", "127.0.0.51"},                 // an empty type word is kept
        {"Digital Processor/\xCE\xA3" "c3100/COM3", "Digital Processor", "\xCE\xA3" "c3100", "COM3"}, // UTF-8 model
        {"Speaker/TQ61W/vir-3100", "Speaker", "TQ61W", "vir-3100"},           // a model number inside the address
    };
    for (const Case& c : cases) {
        const auto k = DeviceKey::parse(c.key);
        ASSERT_TRUE(k.has_value()) << c.key;
        EXPECT_EQ(k->type, c.type) << c.key;
        EXPECT_EQ(k->model, c.model) << c.key;
        EXPECT_EQ(k->address, c.address) << c.key;
        EXPECT_EQ(k->text(), c.key);
        EXPECT_EQ(DeviceKey::parse(k->text()), k);
    }
}

TEST(DeviceKey, RefusesMalformedKeys)
{
    const char* const bad[] = {
        "",                          // nothing
        "Speaker",                   // no separator
        "Speaker/TQ61W",             // no address
        "Speaker/TQ61W/",            // empty address
        "Speaker//10.0.0.9",         // empty model
        "Speaker/TQ61W/10.0.0.9/x",  // a fourth part
        "//",                        // separators only
    };
    for (const char* key : bad)
        EXPECT_FALSE(DeviceKey::parse(key).has_value()) << key;
}

TEST(DeviceKey, LenientReadersTakeTheirPartOfAnyText)
{
    struct Case {
        const char* key;
        const char* model;
        const char* address;
    };
    const Case cases[] = {
        {"Speaker/TQ61W/10.0.0.9", "TQ61W", "10.0.0.9"},
        {"Speaker/TQ61W", "TQ61W", ""},               // no address part
        {"Speaker/TQ61W/10.0.0.9/x", "TQ61W", "10.0.0.9"}, // a fourth part is not the address
        {"TQ61W", "", ""},                            // a model word alone is no key
        {"", "", ""},
        {"a//", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeviceKey::modelOf(c.key), c.model) << c.key;
        EXPECT_EQ(DeviceKey::addressOf(c.key), c.address) << c.key;
    }
}

TEST(DeviceKey, TypeReaderTakesThePartBeforeTheFirstSeparator)
{
    const struct {
        const char* key;
        const char* type;
    } cases[] = {
        {"Digital Processor/LN57/7", "Digital Processor"},
        {"Speaker/TQ61W/10.0.0.9/x", "Speaker"},
        {"/TQ508RW/127.0.0.51", ""},
        {"Speaker", "Speaker"}, // no separator: the whole text
        {"Speaker/", "Speaker"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeviceKey::typeOf(c.key), c.type) << c.key;
}

TEST(DeviceKey, IsTheHeadersComposedAddress)
{
    auto h = kyv::dev_headers::create();
    h->ty1 = "Speaker";
    h->ty2 = "TQ508RW";
    h->addr = "127.0.0.51";
    const auto k = DeviceKey::parse(h->composeAddr());
    ASSERT_TRUE(k.has_value());
    EXPECT_EQ(k->type, h->ty1);
    EXPECT_EQ(k->model, h->ty2);
    EXPECT_EQ(k->address, h->addr);
}

} // namespace
