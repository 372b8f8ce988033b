// LN frame writer and splitter: the frame bytes, the cut of a stream into frames, framing faults.
#include "backends/toviklib/ln/LnFrame.h"
#include "backends/toviklib/ln/LnRequests.h"
#include "tests/toviklib/LnBytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace tovik::ln;
using lntest::frame;
using lntest::hex;
using lntest::toHex;

// Holds buildFrame to literal bytes. The cases show the layout: 0xF5, the bytes 00 02 matching the
// arguments 0 and 2, a 3-byte id, the command, the letter r or s, a 2-byte payload length, the
// payload, a sum byte and 0xFA.
TEST(LnFrame, WriterBytesMatchTheWireLayout)
{
    struct Case {
        const char* why;
        std::string bytes;
        const char* expected;
    };
    // The sum byte is the low byte of the total of everything before it, so its span grows with
    // the payload. The head search adds up 11 bytes to 0x17A and sends 7A; the delay frame adds up
    // 15 bytes to 679, which is 0x2A7, and sends A7.
    const Case cases[] = {
        {"head search, id 0, sum of the first 11 bytes", buildFrame(reqHead(), 0, 2, 0),
         "F5 00 02 00 00 00 10 72 00 01 00 7A FA"},
        {"delay 1000 of input 2, big-endian id and value", buildFrame(reqDelay({2, false, ""}, 1000), 0, 2, 4660),
         "F5 00 02 00 12 34 05 73 00 05 02 00 00 03 E8 A7 FA"},
        {"only the low 24 bits of the id", buildFrame(reqLevels(), 0, 2, 0xAB123456u),
         "F5 00 02 12 34 56 11 72 00 01 00 17 FA"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toHex(c.bytes), c.expected) << c.why;
}

TEST(LnFrame, SplitterCutsCompleteFramesAndKeepsTheRest)
{
    // A frame is its payload plus 12 bytes, so a has 17 bytes, b has 34 and longer has 183.
    const std::string a = frame(1, hex("00 00 00 80 3F"));
    const std::string b = frame(17, std::string(22, '\x05'), 7, 'r');
    const std::string longer = frame(16, std::string(171, 'x'));
    std::string badSum = a;
    // The sum sits just before the end byte. XOR with a non-zero value is certain to change it, so
    // this frame passes only because splitFrames does not reject a wrong sum.
    badSum[badSum.size() - 2] ^= 0x55;
    struct Case {
        const char* why;
        std::string buffer;
        std::vector<int> codes;
        std::string left;
    };
    // Code 0 marks input that is still incomplete. It appears when the buffer starts with fewer
    // than 12 bytes, or when a header is there but claims more than has arrived. Fewer than 12
    // bytes left after a whole frame add no entry, so callers cannot rely on a code 0 to learn
    // that bytes remain.
    const Case cases[] = {
        {"fewer than 12 bytes: one 'no enough' entry", a.substr(0, 11), {0}, a.substr(0, 11)},
        {"empty buffer", "", {0}, ""},
        {"two frames and 5 stray bytes: no third entry", a + b + "12345", {1, 17}, "12345"},
        {"a frame and the first 12 bytes of a longer one", a + longer.substr(0, 12), {1, 0}, longer.substr(0, 12)},
        {"a wrong sum byte is accepted", badSum, {1}, ""},
        {"scene command 0xFE is accepted", frame(0xFE, "abc"), {0xFE}, ""},
        {"command 28 is the last plain one", frame(28, ""), {28}, ""},
    };
    for (const auto& c : cases) {
        // splitFrames removes the frames it has cut from the buffer it is given, so each case
        // works on a copy.
        std::string buffer = c.buffer;
        std::vector<FrameItem> list;
        EXPECT_EQ(splitFrames(buffer, list), "") << c.why;
        std::vector<int> codes;
        for (const auto& item : list)
            codes.push_back(item.code);
        EXPECT_EQ(codes, c.codes) << c.why;
        EXPECT_EQ(buffer, c.left) << c.why;
    }
    // An entry carries its complete frame, from start byte to end byte, not just the payload.
    std::string buffer = a + b;
    std::vector<FrameItem> list;
    splitFrames(buffer, list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].bytes, a);
    EXPECT_EQ(list[1].bytes, b);
}

// A framing fault adds one entry with a negative code and a short text in place of frame bytes,
// and splitFrames returns that text wrapped as a message. Cutting stops there.
TEST(LnFrame, FramingFaultsStopWithTheirTextAndLeaveTheFaultyFrame)
{
    const std::string good = frame(2, hex("01 00 00 00 00"));
    std::string noTail = frame(3, std::string(15, '\0'));
    noTail.back() = '\x00';
    // Index 7 is the r/s letter and index 6 the command. Each copy breaks a single field, so the
    // reported code can only come from the check of that field.
    std::string rs = good;
    rs[7] = 'x';
    std::string cmd = good;
    cmd[6] = '\x80';
    std::string cmd29 = good;
    cmd29[6] = 29;
    struct Case {
        const char* why;
        std::string faulty;
        int code;
        const char* item;
        const char* text;
    };
    const Case cases[] = {
        {"start byte", "\x01" + good.substr(1), -1, "error header", "contain error. error header\n"},
        {"command 0x80", cmd, -3, "error cmd", "contain error. error cmd\n"},
        {"command 29, the first one past 28", cmd29, -3, "error cmd", "contain error. error cmd\n"},
        {"neither s nor r", rs, -4, "error r/s", "contain error. error r/s\n"},
        {"end byte", noTail, -2, "error tail", "contain error. error tail\n"},
    };
    for (const auto& c : cases) {
        // The good frame in front shows that earlier frames are still delivered and removed. The
        // one behind must not be reached: two entries, not three. Since the buffer then begins
        // with the faulty frame, a caller has to discard it before further frames can come
        // through.
        std::string buffer = good + c.faulty + good;
        std::vector<FrameItem> list;
        EXPECT_EQ(splitFrames(buffer, list), c.text) << c.why;
        ASSERT_EQ(list.size(), 2u) << c.why;
        EXPECT_EQ(list[0].code, 2) << c.why;
        EXPECT_EQ(list[1].code, c.code) << c.why;
        EXPECT_EQ(list[1].bytes, c.item) << c.why;
        EXPECT_EQ(buffer, c.faulty + good) << c.why << ": the faulty frame and the rest stay";
    }
}

TEST(LnFrame, SplitterResumesAcrossReadsOfAnySize)
{
    // Frames of 12 to 145 bytes, 1570 in all, with the commands 0 to 19. Payloads grow by 7 bytes,
    // so the cuts between reads fall at varying places within the frames.
    std::string stream;
    for (int i = 0; i < 20; ++i)
        stream += frame(static_cast<uint8_t>(i % 20), std::string(static_cast<std::size_t>(i * 7), 'a'), 300);
    for (std::size_t chunk : {1u, 5u, 64u}) {
        // The buffer lives across the reads and carries the unfinished frame, while the list is
        // new for each one. With 64-byte reads the first holds frames of 12, 19 and 26 bytes and
        // leaves 7 bytes for the next call.
        std::string buffer;
        std::vector<FrameItem> frames;
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
            buffer += stream.substr(at, chunk);
            std::vector<FrameItem> list;
            ASSERT_EQ(splitFrames(buffer, list), "");
            // Unfinished input yields entries with code 0, but command 0 is also a real frame in
            // this stream. The start byte tells the two apart; the code cannot.
            for (auto& item : list)
                if (!item.bytes.empty() && item.bytes[0] == '\xF5')
                    frames.push_back(item);
        }
        EXPECT_EQ(frames.size(), 20u) << chunk;
        EXPECT_TRUE(buffer.empty()) << chunk;
    }
}

// A datagram stands alone: its whole frames, or nothing when it holds a framing error.
TEST(LnFrame, DatagramGivesItsWholeFramesOrNone)
{
    const std::string a = frame(1, hex("00 00 00 80 3F"));
    const std::string b = frame(17, std::string(22, '\x05'), 7, 'r');
    std::string badTail = b;
    badTail.back() = '\x00';
    struct Case {
        const char* why;
        std::string datagram;
        bool parses;
        std::vector<int> codes;
    };
    // Unlike splitFrames, splitDatagram gives no code 0 entry for a cut-off frame, as nothing
    // later can complete it. Missing bytes are no error and still return true; a wrong start byte,
    // end byte or command returns false with an empty list.
    const Case cases[] = {
        {"two frames", a + b, true, {1, 17}},
        {"a frame and a cut-off one: the cut one is dropped", a + b.substr(0, 20), true, {1}},
        {"a frame start claiming more than came: nothing", b.substr(0, 14), true, {}},
        {"stray bytes shorter than a frame", "12345", true, {}},
        {"empty", "", true, {}},
        {"junk in front of a frame", "x" + a, false, {}},
        {"a frame after a faulty one is not taken either", badTail + a, false, {}},
        {"command 29 in the only frame", frame(29, ""), false, {}},
    };
    for (const auto& c : cases) {
        // The list starts with a stale entry to show that splitDatagram replaces its contents,
        // also when it returns false.
        std::vector<FrameItem> frames{{99, "left over"}};
        EXPECT_EQ(splitDatagram(c.datagram, frames), c.parses) << c.why;
        std::vector<int> codes;
        for (const auto& f : frames)
            codes.push_back(f.code);
        EXPECT_EQ(codes, c.codes) << c.why;
    }
}

TEST(LnFrame, ByteReaders)
{
    // The second argument selects big-endian. The first float literal starts with NUL bytes, so
    // the reader has to go by the fixed width of four bytes and not by a terminator.
    EXPECT_EQ(toUint16("\x12\x34", true), 0x1234);
    EXPECT_EQ(toUint16("\x12\x34", false), 0x3412);
    EXPECT_FLOAT_EQ(toFloat("\x00\x00\x80\x3F", false), 1.0f);
    EXPECT_FLOAT_EQ(toFloat("\x3F\x80\x00\x00", true), 1.0f);
    // The id is bytes 3 to 5, so six bytes are enough, and its largest value is 0xFFFFFF, or
    // 16777215.
    EXPECT_EQ(deviceId(hex("F5 00 02 FF FF FF")), "16777215");
    EXPECT_EQ(deviceId(hex("F5 00 02 00 12")), "") << "too short for an id";
    EXPECT_EQ(deviceIdNumber("4660"), 4660u);
    // Text that is not a plain decimal number within 24 bits gives 0, the id the head search is
    // sent with. 16777216 is the first value that no longer fits.
    for (const char* bad : {"", "12a", "-1", "16777216", " 1"})
        EXPECT_EQ(deviceIdNumber(bad), 0u) << bad;
}

// The captured frames under tests/data/ln (the LN fuzzer's seeds too): what the splitter must
// make of each, from the frame layout: N + 12 bytes per frame, N from bytes 8-9.
TEST(LnFrame, EveryCapturedFrameFileHasItsVerdict)
{
    struct Verdict {
        std::vector<int> codes;           // entries, in order
        std::vector<std::size_t> lengths; // of the whole frames among them
        const char* error;                // the splitter's returned text
        std::size_t left;                 // bytes that stay in the buffer
    };
    // A new capture needs an entry here. Its length is N + 12, so the 14-byte frames of
    // two_and_tail have N = 2, and their 3 spare bytes add no code 0 entry. In error_tail all 17
    // bytes stay, because a faulty frame is not removed.
    const std::map<std::string, Verdict> verdicts = {
        {"comp", {{18}, {29}, "", 0}},                                 // compressor reply, N = 17
        {"gain", {{1}, {17}, "", 0}},                                  // input gain, N = 5
        {"head_reply", {{16}, {183}, "", 0}},                          // a whole 171-byte head
        {"head_request", {{16}, {13}, "", 0}},                         // the search's request, N = 1
        {"hlpf", {{10}, {23}, "", 0}},                                 // high/low-pass pair, N = 11
        {"levels", {{17}, {34}, "", 0}},                               // the one level frame size
        {"peq", {{4}, {27}, "", 0}},                                   // output band, N = 15
        {"route", {{9}, {45}, "", 0}},                                 // 8 crosspoints, N = 33
        {"scene", {{0xFE}, {35}, "", 0}},                              // preset entry, command 0xFE, N = 23
        {"two_and_tail", {{7, 23}, {14, 14}, "", 3}},                  // two frames, then 3 bytes of a third
        {"error_tail", {{-2}, {}, "contain error. error tail\n", 17}}, // byte 11+N is no 0xFA
    };
    const std::filesystem::path folder = std::filesystem::path(VELMORA_SOURCE_DIR) / "tests/data/ln";
    std::set<std::string> seen;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        seen.insert(name);
        const auto v = verdicts.find(name);
        // Reported without ending the test, so the remaining files are still checked; the continue
        // keeps the end iterator from being dereferenced below.
        if (v == verdicts.end()) {
            ADD_FAILURE() << "frame file without a verdict: " << name;
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        std::string buffer((std::istreambuf_iterator<char>(in)), {});
        std::vector<FrameItem> list;
        EXPECT_EQ(splitFrames(buffer, list), v->second.error) << name;
        std::vector<int> codes;
        std::vector<std::size_t> lengths;
        for (const auto& item : list) {
            codes.push_back(item.code);
            // Error entries hold a text, whose length says nothing about a frame.
            if (item.code >= 0)
                lengths.push_back(item.bytes.size());
        }
        EXPECT_EQ(codes, v->second.codes) << name;
        EXPECT_EQ(lengths, v->second.lengths) << name;
        EXPECT_EQ(buffer.size(), v->second.left) << name;
    }
    // The reverse check: without it, a deleted or renamed capture would drop its verdict
    // unnoticed.
    for (const auto& [name, v] : verdicts)
        EXPECT_TRUE(seen.count(name)) << "verdict without a file: " << name;
}
