// Discovery reply check of both models: reply count, kind, model, subnet, path.
#include "backends/sevralib/exchange/WhoIsCheck.h"
#include "backends/sevralib/tq/TqValues.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

using nlohmann::json;
using sevra::LocalCard;

namespace {

// Builds one discovery reply as JSON text, which the tests hand to checkWhoIsReply of either model
// before comparing code, text, path and head. Port and sample rate are strings here, so a head
// with port 9100 shows that the text was converted. The default devId A1 is the last part of the
// expected paths.
std::string reply(const std::string& name, const std::string& ip, const std::string& devId = "A1",
                  const std::string& ops = "iAmVantris")
{
    return json{{"devId", devId},       {"ip", ip},       {"name", name},
                {"ops", ops},           {"port", "9100"}, {"sampleByteNum", "3"},
                {"sampleRate", "48000"}}
        .dump();
}

const LocalCard kCard24{"192.168.1.20", 0xFFFFFF00u};

} // namespace

TEST(WhoIsCheck, Tq508Outcomes)
{
    // An empty sender means there is no sender address to compare. hasHead is kept apart from code
    // because the rows with code 5 still expect a parsed head.
    struct Case {
        const char* what;
        LocalCard card;
        std::string text;
        std::string sender;
        int code;
        const char* resultText;
        bool hasHead;
    };
    // The model stands in the middle of the name, so a match at the start alone would not pass
    // these rows.
    const std::string good = reply("Hall TQ508RW left", "192.168.1.5");
    // The echo row has neither name nor ip and still expects 3, so the kind is judged before model
    // and address. Code 2 stands for no complete reply as well as for two, with the same text.
    const Case cases[] = {
        {"one good reply", kCard24, good, "", 0, "succ", true},
        {"sender confirms", kCard24, good, "192.168.1.5", 0, "succ", true},
        {"two replies, both valid", kCard24, good + good, "", 2, "resList > 1", false},
        {"nothing complete", kCard24, good.substr(0, 20), "", 2, "resList > 1", false},
        {"garbage", kCard24, "xx}", "", 2, "resList > 1", false},
        {"empty", kCard24, "", "", 2, "resList > 1", false},
        {"echo of the request", kCard24, R"({"devId":"","ops":"whoIsVantris"})", "", 3, "invaild key", false},
        {"other model", kCard24, reply("TQ61W", "192.168.1.5"), "", 4, "not 508rw head", false},
        {"mixed case is not the model", kCard24, reply("Tq508rw", "192.168.1.5"), "", 4, "not 508rw head", false},
        {"name prefix", kCard24, reply("tq508rw-2", "192.168.1.5"), "", 0, "succ", true},
        // A text prefix is not a subnet: 192.168.10.5 is not on 192.168.1.0/24.
        {"prefix text of another subnet", kCard24, reply("TQ508RW", "192.168.10.5"), "", 5, "match ip failed...", true},
        {"other network", LocalCard{"10.0.0.2", 0xFF000000u}, reply("TQ508RW", "192.168.1.5"), "", 5,
         "match ip failed...", true},
        {"link-local", LocalCard{"169.254.10.2", 0xFFFF0000u}, reply("TQ508RW", "169.254.77.5"), "", 0, "succ", true},
        {"broadcast address claimed", kCard24, reply("TQ508RW", "192.168.1.255"), "", 5, "match ip failed...", true},
        {"ip is not an address", kCard24, reply("TQ508RW", "192.168.1.5x"), "", 5, "match ip failed...", true},
        {"no card chosen yet", LocalCard{"", std::nullopt}, good, "", 5, "match ip failed...", true},
        {"sender is not the claimed unit", kCard24, good, "192.168.1.6", 5, "match ip failed...", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = sevra::tq508rw::checkWhoIsReply(c.card, c.text, c.sender);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.text, c.resultText);
        EXPECT_EQ(r.head != nullptr, c.hasHead);
        // Rows refused for their address are checked here too, so a row with a head must keep
        // devId A1 and port 9100.
        if (c.hasHead) {
            EXPECT_EQ(r.path, "Speaker/TQ508RW/A1");
            EXPECT_EQ(r.head->pid, 0);
            EXPECT_EQ(sevra::byValue(r.head->port), 9100);
        }
    }
}

TEST(WhoIsCheck, Tq61wAcceptsEveryOtherNameAndRefusesTq508)
{
    auto r = sevra::tq61w::checkWhoIsReply(kCard24, reply("Stage left", "192.168.1.9", "A1"));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.path, "Speaker/TQ61W/A1");
    ASSERT_TRUE(r.head);
    EXPECT_EQ(r.head->nameText(), "Stage left");
    EXPECT_EQ(sevra::byValue(r.head->sampleRate), 48000u);

    // Card and address are the same as in the accepted reply above, so the name alone leads to
    // code 4.
    r = sevra::tq61w::checkWhoIsReply(kCard24, reply("TQ508RW", "192.168.1.9"));
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(r.text, "not 61w head");
}

TEST(WhoIsCheck, BadHeadsAreRefusedWithoutThrowing)
{
    json wrongType = json::parse(reply("TQ61W fake", "192.168.1.9"));
    wrongType["port"] = 9100; // a number where the unit sends text
    // The second and third texts have an empty devId and one with a slash. As devId ends the path,
    // a/b would give Speaker/TQ61W/a/b, one level too deep.
    for (const std::string& text :
         {wrongType.dump(), reply("x", "192.168.1.9", ""), reply("x", "192.168.1.9", "a/b")}) {
        sevra::tq61w::WhoIsCheck r;
        EXPECT_NO_THROW(r = sevra::tq61w::checkWhoIsReply(kCard24, text));
        EXPECT_EQ(r.code, 6) << text;
        // rfind with position 0 tests for a prefix; the detail after it is left open.
        EXPECT_EQ(r.text.rfind("bad head. ", 0), 0u) << r.text;
        EXPECT_FALSE(r.head);
    }
}

TEST(WhoIsCheck, LoopbackCardUsesTheSystemMask)
{
    // useIp 127.0.0.1 on lo (255.0.0.0): a unit on 127.3.4.5 is on the card's subnet.
    auto r = sevra::tq508rw::checkWhoIsReply(nullptr, "127.0.0.1", reply("TQ508RW", "127.3.4.5"));
    EXPECT_EQ(r.code, 0) << r.text;
    r = sevra::tq508rw::checkWhoIsReply(nullptr, "127.0.0.1", reply("TQ508RW", "128.3.4.5"));
    EXPECT_EQ(r.code, 5);
}
