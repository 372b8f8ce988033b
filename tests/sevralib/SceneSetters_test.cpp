// Reply writers of both models: each reply of the full fetch lists lands at its offsets and nowhere
// else; replies for blocks a scene does not hold, and replies that do not decode, change nothing.
#include "backends/sevralib/scene/SceneBytes.h"
#include "backends/sevralib/scene/Tq508SceneSetters.h"
#include "backends/sevralib/scene/Tq61wSceneSetters.h"
#include "backends/sevralib/tq/TqProtocol.h"
#include "tests/support/FakeTqUnit.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

using fakes::FakeTqUnit;
using nlohmann::json;
using sevra::tq508rw::TQ508SceneInfo;
using sevra::tq61w::TQ61WSceneInfo;

namespace {

using Ranges = std::vector<std::pair<int, int>>; // offset, width

// A missing member and one that is not a string both give "-", the same mark that sel uses for an
// argument left out.
std::string member(const json& j, const char* k)
{
    return j.contains(k) && j[k].is_string() ? j[k].get<std::string>() : "-";
}

// "ops/nodeId/portIndex/procIndex/eqIndex" of a request
std::string selector(const json& req)
{
    return member(req, "ops") + "/" + member(req, "nodeId") + "/" + member(req, "portIndex") + "/" +
           member(req, "procIndex") + "/" + member(req, "eqIndex");
}

// Builds the key that selector makes from a request, so the two must keep the same order and
// separators. sel("getMute") gives "getMute/-/-/-/-", which matches a request without any index.
std::string sel(const char* ops, const char* node = "-", const std::string& port = "-", const std::string& proc = "-",
                const std::string& eq = "-")
{
    return std::string(ops) + "/" + node + "/" + port + "/" + proc + "/" + eq;
}

// Says for each request which bytes of the TQ508 scene its reply may change. The offsets are
// written out by hand, so a field that moves in the record makes the test fail instead of moving
// the expectation with it.
std::map<std::string, Ranges> tq508Layout()
{
    std::map<std::string, Ranges> m;
    // One reply carries the ports of both sides, so it has two ranges: byte 10 for the input and
    // byte 82 for the output.
    m[sel("getMute")] = {{10, 1}, {82, 1}};
    m[sel("getInverse")] = {{9, 1}, {81, 1}};
    m[sel("getGainDb")] = {{11, 4}, {83, 4}};
    // The four input bands take 25 to 80, directly before the output's inverse byte at 81.
    for (int b = 0; b < 4; ++b)
        m[sel("getBorderEq", "0", "4", "0", std::to_string(b))] = {{25 + 14 * b, 14}};
    m[sel("getBorderProc", "0", "4", "1")] = {{15, 5}};
    m[sel("getBorderProc", "0", "4", "2")] = {{20, 5}};
    m[sel("getBorderProcBypass", "0", "4", "0")] = {{0, 1}};
    m[sel("getBorderProcBypass", "0", "4", "1")] = {{1, 1}};
    m[sel("getBorderProcBypass", "0", "4", "2")] = {{2, 1}};
    m[sel("getBorderProc", "2", "0", "0")] = {{87, 4}};
    for (int b = 0; b < 6; ++b)
        m[sel("getBorderEq", "2", "0", "1", std::to_string(b))] = {{133 + 14 * b, 14}};
    m[sel("getBorderProc", "2", "0", "2")] = {{91, 5}};
    m[sel("getBorderProc", "2", "0", "3")] = {{96, 5}};
    m[sel("getBorderProc", "2", "0", "4")] = {{101, 16}};
    m[sel("getBorderProc", "2", "0", "5")] = {{117, 16}};
    // The index is the request's procIndex and the value is the offset of the bypass byte. The two
    // orders differ: procIndex 4, the compressor, is byte 8, while procIndex 5, the limiter, is
    // byte 7.
    const int outBypass[6] = {6, 3, 4, 5, 8, 7}; // delay, PEQ, HPF, LPF, compressor, limiter
    for (int p = 0; p < 6; ++p)
        m[sel("getBorderProcBypass", "2", "0", std::to_string(p))] = {{outBypass[p], 1}};
    // 29 keys in all: 3 port arrays, 10 bands, 7 blocks and 9 bypasses, as many as the fetch test
    // expects to be applied.
    return m;
}

std::map<std::string, Ranges> tq61wLayout()
{
    std::map<std::string, Ranges> m;
    // With two outputs the second range covers one byte per output for mute and inverse, and one
    // float per output, eight bytes, for the gain.
    m[sel("getMute")] = {{23, 1}, {2411, 2}};
    m[sel("getInverse")] = {{22, 1}, {2409, 2}};
    m[sel("getGainDb")] = {{24, 4}, {2413, 8}};
    for (int b = 0; b < 16; ++b)
        m[sel("getBorderEq", "0", "4", "0", std::to_string(b))] = {{115 + 14 * b, 14}};
    // Offset and width by procIndex. The two -1 entries have no getBorderProc reply that writes
    // the scene: the PEQ at 0 is read band by band, and the FIR at 5 is not taken from such a
    // reply.
    const std::pair<int, int> inProc[10] = {{-1, 0}, {105, 5}, {28, 4},  {32, 16}, {80, 4},
                                            {-1, 0}, {48, 16}, {64, 16}, {84, 12}, {96, 9}};
    for (int p = 0; p < 10; ++p)
        if (inProc[p].first >= 0)
            m[sel("getBorderProc", "0", "4", std::to_string(p))] = {inProc[p]};
    // PEQ, HPF, delay, compressor, feedback, FIR, limiter, expander, gate, generator
    const int inBypass[10] = {0, 1, 2, 3, 6, 9, 4, 5, 7, 8};
    // Bypass exists for all ten input blocks, including the two that have no parameter range
    // above.
    for (int p = 0; p < 10; ++p)
        m[sel("getBorderProcBypass", "0", "4", std::to_string(p))] = {{inBypass[p], 1}};
    // Each kind of block has its own distance between the outputs: 4 bytes for the delay, 98 for
    // the bands, 10 for a filter half, 16 for dynamics.
    for (int o = 0; o < 2; ++o) {
        const std::string port = std::to_string(o);
        m[sel("getBorderProc", "2", port, "0")] = {{2421 + 4 * o, 4}};
        for (int b = 0; b < 7; ++b)
            m[sel("getBorderEq", "2", port, "1", std::to_string(b))] = {{2513 + 98 * o + 14 * b, 14}};
        m[sel("getBorderProc", "2", port, "2")] = {{2429 + 10 * o, 5}};
        m[sel("getBorderProc", "2", port, "3")] = {{2434 + 10 * o, 5}};
        m[sel("getBorderProc", "2", port, "4")] = {{2449 + 16 * o, 16}};
        m[sel("getBorderProc", "2", port, "5")] = {{2481 + 16 * o, 16}};
        // Bypass bytes lie in pairs, output 0 then output 1, so the port is simply added. The
        // compressor of output 1 is 20 + 1 = 21, the last byte before the input's inverse at 22.
        const int outBypass[6] = {16, 10, 12, 14, 20, 18};
        for (int p = 0; p < 6; ++p)
            m[sel("getBorderProcBypass", "2", port, std::to_string(p))] = {{outBypass[p] + o, 1}};
    }
    // 73 keys: 3 port arrays, 30 bands, 18 blocks and 22 bypasses, again the number of replies
    // that the fetch test must see applied.
    return m;
}

// Applies each fetch-list reply of the fake unit to a scene filled with a byte pattern and checks
// that exactly bytes of the expected ranges changed.
template <typename Scene, typename Setters>
void checkFetchList(FakeTqUnit::Model model, const std::vector<std::string>& list, const Setters& setters,
                    const std::map<std::string, Ranges>& layout, std::size_t expectApplied)
{
    FakeTqUnit unit(model);
    std::size_t applied = 0;
    for (const auto& text : list) {
        const json req = json::parse(text);
        auto setter = setters.find(req["ops"].get<std::string>());
        // A setter missing from the table by mistake would be skipped here as well; the count at
        // the end is what catches it.
        if (setter == setters.end())
            continue; // multicast, preset names and the generator bypass set are no scene writes
        SCOPED_TRACE(selector(req));
        const json rep = unit.replyTo(req);
        ASSERT_TRUE(rep.is_object());
        auto where = layout.find(selector(req));
        // A request without a layout entry ends the check, because the iterator is dereferenced
        // below and no byte could be judged.
        ASSERT_NE(where, layout.end());

        // The scene starts as all 0xAA and not as a default one. Over defaults, a stray write of a
        // default value would leave no trace. sceneFromBytes looks only at the size, so it takes
        // the pattern.
        std::string before(sizeof(Scene), '\xAA');
        Scene scene = *sevra::sceneFromBytes<Scene>(before);
        auto r = setter->second(rep, scene);
        EXPECT_TRUE(r.applied) << r.error;
        const std::string after = sevra::sceneToBytes(scene);
        // One flag per byte of the scene. For the input high-pass of the TQ508, range {15, 5},
        // only bytes 15 to 19 may differ afterwards.
        std::vector<bool> allowed(sizeof(Scene), false);
        for (auto [off, width] : where->second)
            for (int i = off; i < off + width; ++i)
                allowed[i] = true;
        int changed = 0;
        for (std::size_t i = 0; i < sizeof(Scene); ++i) {
            if (after[i] != before[i]) {
                EXPECT_TRUE(allowed[i]) << "byte " << i << " changed";
                ++changed;
            }
        }
        // A setter could report success without writing anything. Not every allowed byte has to
        // differ, since a written byte may happen to be 0xAA, so one change is enough.
        EXPECT_GT(changed, 0);
        ++applied;
    }
    EXPECT_EQ(applied, expectApplied);
}

// Copies four bytes in the machine's own order and does not check the range, so off + 4 must stay
// within the buffer.
float floatAt(const std::string& b, int off)
{
    float f;
    std::memcpy(&f, b.data() + off, 4);
    return f;
}

} // namespace

TEST(SceneSetters, Tq508FetchListRepliesLandAtTheirOffsets)
{
    // 31 requests less "getAllMcastRx" and "getConfigNameArr".
    checkFetchList<TQ508SceneInfo>(FakeTqUnit::Model::TQ508RW, sevra::tq508rw::buildQueryList(),
                                   sevra::tq508rw::sceneSetters(), tq508Layout(), 29);
}

TEST(SceneSetters, Tq61wFetchListRepliesLandAtTheirOffsets)
{
    // 76 requests less the generator bypass set, "getAllMcastRx" and "getConfigNameArr".
    checkFetchList<TQ61WSceneInfo>(FakeTqUnit::Model::TQ61W, sevra::tq61w::buildQueryList(), sevra::replyParsers(),
                                   tq61wLayout(), 73);
}

TEST(SceneSetters, ValuesAsTheUnitSentThem)
{
    // Band 2 of the input starts at 53: number, type, frequency at 55, gain at 59, Q at 63.
    TQ508SceneInfo s;
    auto r = sevra::tq508rw::applyBorderEq(
        json::parse(R"({"eqIndex":"2","nodeId":"0","obj":{"dbGain":"-3.000000","freq0":"1000.000000",
                        "qBwS":"1.000000","type":"2"},"ops":"getBorderEq","portIndex":"4","procIndex":"0"})"),
        s);
    ASSERT_TRUE(r.applied) << r.error;
    std::string b = sevra::sceneToBytes(s);
    EXPECT_EQ(b[53], 2);
    EXPECT_EQ(b[54], 2);
    EXPECT_EQ(floatAt(b, 55), 1000.0f);
    EXPECT_EQ(floatAt(b, 59), -3.0f);
    // The reply holds a bandwidth in octaves and the scene holds Q. One octave gives sqrt(2) / (2
    // - 1) = 1.414, which is irrational, hence the tolerance.
    EXPECT_NEAR(floatAt(b, 63), 1.414f, 0.001f);

    // A limiter reply brings only limitDb. It goes to the threshold at 117 + 8 = 125, and the
    // attack at 117 and the ratio at 129 must keep their defaults.
    r = sevra::tq508rw::applyBorderProc(
        json::parse(
            R"({"nodeId":"2","obj":{"limitDb":"-3.000000"},"ops":"getBorderProc","portIndex":"0","procIndex":"5"})"),
        s);
    ASSERT_TRUE(r.applied) << r.error;
    b = sevra::sceneToBytes(s);
    EXPECT_EQ(floatAt(b, 117), 100.0f);
    EXPECT_EQ(floatAt(b, 125), -3.0f);
    EXPECT_EQ(floatAt(b, 129), 1.0f);

    TQ61WSceneInfo t;
    // Output limiters have their bypass bytes at 18 and 19, so procIndex 5 on port 1 is byte 19.
    r = sevra::tq61w::applyProcBypass(
        json::parse(R"({"nodeId":"2","ops":"getBorderProcBypass","portIndex":"1","procIndex":"5","val":"1"})"), t);
    ASSERT_TRUE(r.applied);
    EXPECT_EQ(sevra::sceneToBytes(t)[19], 1);
    // The unit sends eight input entries and the scene takes the one at index 4, here -4.5. The
    // output gains are taken from the front of outArr.
    r = sevra::tq61w::applyGainDb(json::parse(R"({"inArr":["0","0","0","0","-4.5","0","0","0"],
                                                  "ops":"getGainDb","outArr":["1.5","-2.5"]})"),
                                  t);
    ASSERT_TRUE(r.applied);
    b = sevra::sceneToBytes(t);
    EXPECT_EQ(floatAt(b, 24), -4.5f);
    EXPECT_EQ(floatAt(b, 2413), 1.5f);
    EXPECT_EQ(floatAt(b, 2417), -2.5f);
}

TEST(SceneSetters, RepliesOutsideTheSceneOrUndecodableChangeNothing)
{
    struct Case {
        const char* what;
        bool tq61w;
        const char* reply;
        bool error; // the reply was for the scene but did not decode
    };
    // Two kinds of refusal. A reply for a block the scene does not hold, such as procIndex 6, is
    // passed over without an error. One for a block it does hold but with a bad value, such as val
    // as the number 1 instead of a string, must report one.
    const Case cases[] = {
        {"508 bypass of no block", false,
         R"({"nodeId":"2","ops":"getBorderProcBypass","portIndex":"0","procIndex":"6","val":"1"})", false},
        {"508 input band 4", false,
         R"({"eqIndex":"4","nodeId":"0","obj":{"dbGain":"1","freq0":"1","qBwS":"1","type":"0"},"ops":"getBorderEq","portIndex":"4"})",
         false},
        {"508 output band 6", false,
         R"({"eqIndex":"6","nodeId":"2","obj":{"dbGain":"1","freq0":"1","qBwS":"1","type":"0"},"ops":"getBorderEq","portIndex":"0"})",
         false},
        {"508 unknown node", false,
         R"({"nodeId":"1","ops":"getBorderProc","portIndex":"0","procIndex":"1","obj":{"freq0":"50","type":"0","order":"2"}})",
         false},
        {"508 value of the wrong type", false,
         R"({"nodeId":"2","ops":"getBorderProcBypass","portIndex":"0","procIndex":"4","val":1})", true},
        {"508 missing obj", false, R"({"nodeId":"2","ops":"getBorderProc","portIndex":"0","procIndex":"4"})", true},
        {"508 mute without the ports", false, R"({"inArr":["1","1"],"ops":"getMute","outArr":[]})", false},
        {"508 mute not an array", false, R"({"inArr":"1","ops":"getMute"})", true},
        {"61w FIR over UDP", true, R"({"nodeId":"0","ops":"getBorderProc","portIndex":"4","procIndex":"5","obj":{}})",
         false},
        {"61w output 2", true,
         R"({"nodeId":"2","ops":"getBorderProc","portIndex":"2","procIndex":"0","obj":{"delayNum":"5"}})", false},
        {"61w output band 7", true,
         R"({"eqIndex":"7","nodeId":"2","obj":{"dbGain":"1","freq0":"1","qBwS":"1","type":"0"},"ops":"getBorderEq","portIndex":"1"})",
         false},
        {"61w bypass without port", true, R"({"nodeId":"2","ops":"getBorderProcBypass","procIndex":"1","val":"1"})",
         false},
        {"61w input proc 10", true,
         R"({"nodeId":"0","ops":"getBorderProcBypass","portIndex":"4","procIndex":"10","val":"1"})", false},
        {"61w nan gain", true, R"({"inArr":["0","0","0","0","nan"],"ops":"getGainDb","outArr":["1","1"]})", true},
        {"not an object", true, R"([1,2])", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const json reply = json::parse(c.reply);
        // value() throws on JSON that is no object, so the array case is told apart first and
        // handed to the getBorderProc setter, which then has to cope with it.
        const std::string ops = reply.is_object() ? reply.value("ops", "getBorderProc") : "getBorderProc";
        sevra::ApplyResult r;
        std::string before, after;
        if (c.tq61w) {
            TQ61WSceneInfo s;
            before = sevra::sceneToBytes(s);
            // Setters have to turn decoding errors into a result. An exception that got out would
            // pass into the code that handles incoming replies.
            EXPECT_NO_THROW(r = sevra::tq61w::sceneSetters().at(ops)(reply, s));
            after = sevra::sceneToBytes(s);
        } else {
            TQ508SceneInfo s;
            before = sevra::sceneToBytes(s);
            EXPECT_NO_THROW(r = sevra::tq508rw::sceneSetters().at(ops)(reply, s));
            after = sevra::sceneToBytes(s);
        }
        EXPECT_FALSE(r.applied);
        EXPECT_EQ(!r.error.empty(), c.error) << r.error;
        // The whole image is compared, so a setter has to decode everything before it writes. With
        // "nan" for the input gain, the good output gains in the same reply must not be stored
        // either.
        EXPECT_EQ(after, before);
    }
}

TEST(SceneSetters, PortArrayWithOnlySomePortsWritesThoseThatCame)
{
    TQ61WSceneInfo s;
    // inArr ends before index 4, so the input mute keeps its default, and outArr has an entry for
    // output 0 only. One port that arrived is enough for applied; with none, as in the case table
    // above, it stays false.
    auto r = sevra::tq61w::applyMute(json::parse(R"({"inArr":["0","0"],"ops":"getMute","outArr":["1"]})"), s);
    EXPECT_TRUE(r.applied);
    EXPECT_EQ(s.inMute, 0);
    EXPECT_EQ(s.outMute[0], 1);
    EXPECT_EQ(s.outMute[1], 0);
}
