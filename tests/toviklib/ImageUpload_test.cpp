// The image as the GUI's parameter messages: count and order per channel, the filter codes.
#include "backends/toviklib/image/ImageUpload.h"
#include "common/rtmsg_link.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using json = nlohmann::json;

std::vector<json> messagesOf(std::string text)
{
    std::vector<json> out;
    rtmsg::splitMessages(text, out);
    return out;
}

int fidOf(const json& m)
{
    const auto h = rtmsg::parseHeader(m);
    return h ? h->fid : -1;
}

int dirOf(const json& m)
{
    const auto h = rtmsg::parseHeader(m);
    return h ? h->dir : -1;
}

} // namespace

TEST(ImageUpload, ChannelsInOrderThenThePresetList)
{
    tovik::ln::PresetParas image;
    struct Case {
        const char* model;
        int inputs, outputs;
        std::size_t messages; // 13 per input, 19 per output, one list
    };
    const Case cases[] = {{"LN31", 2, 6, 141}, {"LN57", 4, 8, 205}, {"LN93", 8, 8, 257}};
    for (const auto& c : cases) {
        const auto all = messagesOf(tovik::ln::uploadText("Digital Processor/X/1", image, c.inputs, c.outputs, {"a"}));
        ASSERT_EQ(all.size(), c.messages) << c.model;
        EXPECT_EQ(fidOf(all.back()), 31) << c.model << ": the preset list comes last";
    }
    const auto all = messagesOf(tovik::ln::uploadText("Digital Processor/X/1", image, 2, 6, {}));
    // Input 0: GroupLink 12, Mute 8, Inv 9, Gain 11, Delay 14, Comp 20, seven Peq 15.
    const std::vector<int> input = {12, 8, 9, 11, 14, 20, 15, 15, 15, 15, 15, 15, 15};
    // Output 0: GroupLink, Mute, Inv, Solo 10, Gain, Delay, Limit 21, Route 19, Hpf 16, Lpf 17, nine Peq.
    const std::vector<int> output = {12, 8, 9, 10, 11, 14, 21, 19, 16, 17, 15, 15, 15, 15, 15, 15, 15, 15, 15};
    for (std::size_t i = 0; i < input.size(); ++i) {
        EXPECT_EQ(fidOf(all[i]), input[i]) << "input message " << i;
        EXPECT_EQ(dirOf(all[i]), 0);
    }
    const std::size_t out0 = 2 * input.size();
    for (std::size_t i = 0; i < output.size(); ++i) {
        EXPECT_EQ(fidOf(all[out0 + i]), output[i]) << "output message " << i;
        EXPECT_EQ(dirOf(all[out0 + i]), 1);
    }
}

TEST(ImageUpload, FilterTypesGoOutAsTheGuisCodes)
{
    tovik::ln::PresetParas image;
    tovik::ln::HLpfPair pair;
    pair.hpType = 8; // device 8 is GUI 10
    pair.hpFreq = 20.0f;
    pair.lpType = 0;
    pair.lpFreq = 20000.0f;
    image.out[0].hlpf = pair;
    const auto all = messagesOf(tovik::ln::uploadText("Digital Processor/X/1", image, 1, 1, {}));
    const std::size_t hpf = 13 + 8;
    ASSERT_GT(all.size(), hpf + 1);
    EXPECT_EQ(all[hpf]["dt"], "20.000000+10");
    EXPECT_EQ(all[hpf + 1]["dt"], "20000.000000+0");
}
