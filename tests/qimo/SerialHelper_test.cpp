// Serial helper and serial ports of the port manager over a socat pty pair.
#include "backends/qimo/PortManager.h"
#include "backends/qimo/_Serial_Helper.h"
#include "tests/support/PollUntil.h"
#include "tests/support/PtyPair.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace {

class SerialHelperTest : public ::testing::Test
{
protected:
    // Each test needs both ends of the pair, so a missing pair fails it here before any port is
    // opened.
    void SetUp() override { ASSERT_TRUE(m_pair.ready()) << "socat made no pty pair"; }

    // Everything the helper reads within the limit, until `count` bytes came.
    static std::string readAtLeast(qimo::_Serial_Helper& h, std::size_t count)
    {
        std::string all;
        // read() may return a part or nothing, so the chunks are added up. A failed read ends the
        // wait early; the result can then be shorter than count, and it can be longer if more
        // bytes arrived together.
        fakes::pollUntil([&] {
            std::string chunk;
            qimo::IoResult r;
            h.read(chunk, r);
            all += chunk;
            return all.size() >= count || r.failed();
        });
        return all;
    }

    fakes::PtyPair m_pair;
};

} // namespace

TEST_F(SerialHelperTest, OpensRawAt115200EightNOne)
{
    qimo::_Serial_Helper a(m_pair.a());
    qimo::IoResult r;
    a.open(r);
    ASSERT_EQ(r.code, 0) << r.text;
    EXPECT_TRUE(a.isOpen());
    EXPECT_EQ(a.endpointText(), m_pair.a());

    // The settings belong to the terminal and not to one descriptor, so a second open sees what
    // the helper has set. O_NOCTTY keeps the pty from becoming the controlling terminal.
    const int fd = ::open(m_pair.a().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios t{};
    ASSERT_EQ(::tcgetattr(fd, &t), 0);
    ::close(fd);
    EXPECT_EQ(::cfgetispeed(&t), B115200);
    EXPECT_EQ(::cfgetospeed(&t), B115200);
    // The size is a field of several bits, so it is masked and compared as a whole.
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u) << "no parity, one stop bit";
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR), 0u) << "no XON/XOFF, no CR/LF mapping";
    EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG), 0u) << "no echo, not line-wise";
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
}

TEST_F(SerialHelperTest, ControlBytesCrossUnchangedAndAnEmptyReadReturnsAtOnce)
{
    qimo::_Serial_Helper a(m_pair.a()), b(m_pair.b());
    qimo::IoResult r;
    a.open(r);
    ASSERT_EQ(r.code, 0) << r.text;
    b.open(r);
    ASSERT_EQ(r.code, 0) << r.text;

    // Filled beforehand to show that a read without data empties the string and reports 0, not an
    // error.
    std::string nothing = "untouched";
    b.read(nothing, r);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(nothing, "");

    // Among these are bytes a terminal in its usual mode would act on or change, such as 0x11 and
    // 0x13 for flow control and 0x0D and 0x0A for line ends. The length is given because of the
    // zero byte inside.
    const std::string bytes("\xF5\x11\x13\x0A\x0D\x00\x03\x1C\x7F\xFA", 10);
    a.write(bytes, r);
    EXPECT_EQ(r.code, static_cast<int32_t>(bytes.size())) << r.text;
    EXPECT_EQ(readAtLeast(b, bytes.size()), bytes);
    b.write(bytes, r);
    EXPECT_EQ(readAtLeast(a, bytes.size()), bytes) << "the other way too";

    // 0x13 is XOFF, which would halt the output if software flow control were on. The other end is
    // read only after the write has returned.
    const std::string big(20000, '\x13');
    a.write(big, r);
    EXPECT_EQ(r.code, 20000) << "a write larger than the pty queue completes";
    EXPECT_EQ(readAtLeast(b, big.size()).size(), big.size());
}

TEST_F(SerialHelperTest, HangUpReadsNegative)
{
    qimo::_Serial_Helper a(m_pair.a());
    qimo::IoResult r;
    a.open(r);
    ASSERT_EQ(r.code, 0) << r.text;
    m_pair.hangUp();
    std::string out;
    // The hang-up may take a moment to show, so reads are repeated until one fails.
    EXPECT_TRUE(fakes::pollUntil([&] {
        a.read(out, r);
        return r.failed();
    })) << "a pulled cable is the port's end, not 'no data'";
    EXPECT_FALSE(r.text.empty());
}

TEST_F(SerialHelperTest, PortManagerOpensEachSerialPortOnceAndNeverAHeldOne)
{
    PortManager ports;
    qimo::IoResult r;
    auto first = ports.createSerial(m_pair.a(), r);
    ASSERT_TRUE(first) << r.text;
    EXPECT_EQ(first->key(), m_pair.a());
    auto again = ports.createSerial(m_pair.a(), r);
    // Comparing the pointers shows that both callers share one context.
    EXPECT_EQ(again, first) << "the same context, not a second open";
    EXPECT_EQ(ports.portCount(), 1u);

    const int holder = ::open(m_pair.b().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(holder, 0);
    // A flock() lock belongs to the open file and not to the process, so this test can play the
    // other program itself.
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    qimo::IoResult held;
    EXPECT_FALSE(ports.createSerial(m_pair.b(), held));
    EXPECT_EQ(held.code, EACCES) << held.text;
    EXPECT_NE(held.text.find("held by another program"), std::string::npos) << held.text;
    EXPECT_EQ(ports.portCount(), 1u) << "no context for the held port";
    ::close(holder);

    qimo::IoResult missing;
    EXPECT_FALSE(ports.createSerial("/nonexistent/ttyX", missing));
    // The system's own error code is passed on, which tells a missing device from a held one.
    EXPECT_EQ(missing.code, ENOENT);
    // Stops the port that is still open while the pty pair exists; the callback has nothing to do
    // here.
    ports.stopAll([] {});
}
