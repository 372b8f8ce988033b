// FIR view and its coefficient reader: import through the file-chooser and message-box seams,
// the reader's refusals (named by line), and the flat impulses of a fresh channel set.
#include "orvikview/app/kit/FileDialog.h"
#include "orvikview/app/kit/MsgBox.h"
#include "orvikview/controls/base_curve.h"
#include "orvikview/controls/q_curve_share_view.h"
#include "orvikview/views/FirText.h"
#include "orvikview/views/viewFir.h"
#include "tests/orvikview/GuiTestApp.h"
#include "tests/orvikview/views/ViewEvents.h"

#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace {

// The text given must bring its own line end; nothing is put between the copies.
std::string lines(int count, const char* each)
{
    std::string s;
    for (int i = 0; i < count; ++i)
        s += each;
    return s;
}

// A shown two-channel view on channel 0 whose import reads `text` from a temporary file.
struct Importing {
    // Data goes in before the index is chosen, because setIndex is what puts a channel's curve
    // into the view. The members are built before this body runs, so the spy also counts a signal
    // sent during set-up.
    Importing()
    {
        v.resize(897, 458);
        v.setData(2, vwData::firData());
        v.setIndex(0);
        v.setImportOnly(true);
        v.show();
        (void)v.grab();
    }
    // Runs the import with the file answer given; returns the boxes shown.
    std::vector<MsgBox::Request> import(const std::string& text, bool cancel = false)
    {
        const QString path = dir.filePath(QStringLiteral("taps.txt"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The file is opened without the Text flag, so the bytes, line feeds included, reach the
        // reader as the case wrote them.
        f.write(text.data(), static_cast<qint64>(text.size()));
        // Closing flushes the text to disk before the click makes the view open the same path.
        f.close();
        std::vector<MsgBox::Request> boxes;
        // Both overrides are locals that live until the return, so they cover the whole click and
        // their references to the locals here stay valid.
        MsgBox::Override box([&](const MsgBox::Request& r) {
            boxes.push_back(r);
            return QMessageBox::Ok;
        });
        FileDialog::Override choose([&](const FileDialog::Request& r) {
            EXPECT_EQ(r.caption, QStringLiteral("Import Fir"));
            // An empty path is how a cancelled chooser answers. The file exists in that case too,
            // so an import that ignored the cancel would show up as a signal.
            return cancel ? QString() : path;
        });
        v.findChild<QPushButton*>(QStringLiteral("pushButton_import"))->click();
        return boxes;
    }
    // The members are built in this order: the application must exist before the widget, and the
    // view before the spy that watches it.
    QApplication& app = guiTestApp();
    QTemporaryDir dir;
    viewFir v;
    QSignalSpy spy{&v, &viewFir::sig_import};
};

} // namespace

TEST(firText, LinesNumbersAndRefusals)
{
    using firtext::Error;
    struct Case {
        const char* why;
        std::string text;
        std::vector<float> values;
        Error error;
        // Counted from 1; 0 goes with Error::None.
        size_t line;
    };
    // The length limit leaves out the line feed: 4095 spaces and a 7 make 4096 characters and
    // pass, 4097 digits do not. Those digits are also far beyond a float, yet the error is
    // LineTooLong, so the length is judged before the number.
    const std::vector<Case> cases = {
        {"a trailing comma per line", "0.5,\n-0.25,\n", {0.5f, -0.25f}, Error::None, 0},
        {"cut before the last comma: 1,2,3 reads 1", "1,2,3\n", {1.0f}, Error::None, 0},
        {"a decimal comma reads the whole part", "0,5\n", {0.0f}, Error::None, 0},
        {"blank lines are skipped", "1\n\n\n2\n", {1.0f, 2.0f}, Error::None, 0},
        {"CR LF line ends", "1e-3\r\n\r\n2\r\n", {0.001f, 2.0f}, Error::None, 0},
        {"no final line feed", "3", {3.0f}, Error::None, 0},
        {"trailing text after the number is ignored", "  4.5 dB\n", {4.5f}, Error::None, 0},
        {"an empty file", "", {}, Error::None, 0},
        {"a word names its line", "1\n2\nabc\n", {}, Error::NotANumber, 3},
        {"nan is refused", "nan\n", {}, Error::NotANumber, 1},
        {"inf is refused", "1\ninf\n", {}, Error::NotANumber, 2},
        {"beyond a float", "1\n1e99\n", {}, Error::OutOfRange, 2},
        {"a line over 4 KiB", "1\n" + std::string(4097, '1') + "\n", {}, Error::LineTooLong, 2},
        {"a line of exactly 4 KiB is fine", std::string(4095, ' ') + "7\n", {7.0f}, Error::None, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const firtext::Result r = firtext::parseFirText(c.text);
        // The comparison is exact, so "1e-3" must give the same float as the literal 0.001f.
        EXPECT_EQ(r.values, c.values);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.line, c.line);
    }
    // The reader goes one value past the 512 the view accepts; with 513 in hand the view can tell
    // a file that is too long from one that is just full.
    EXPECT_EQ(firtext::parseFirText(lines(600, "1\n")).values.size(), 513u) << "reading stops at the 513th value";
    EXPECT_EQ(firtext::parseFirText(lines(513, "1\n") + "junk\n").error, Error::None) << "nothing read past the 513th";
}

// A German locale writes the decimal point as a comma, so a conversion that followed the locale
// would stop at the point and read "0.5" as 0.
TEST(firText, ReadsTheCLocaleUnderAGermanLocale)
{
    const char* set = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    // setlocale returns null and changes nothing when the locale is missing, so there is nothing
    // to restore before the skip.
    if (set == nullptr)
        GTEST_SKIP() << "de_DE.UTF-8 not installed";
    const firtext::Result r = firtext::parseFirText("0.5\n");
    // The locale belongs to the whole process, so it goes back before the check and later tests do
    // not inherit it.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(r.values, std::vector<float>{0.5f});
}

TEST(viewFir, ImportThroughTheSeams)
{
    struct Case {
        const char* why;
        std::string text;
        bool cancel;
        size_t imported; // values in sig_import; 0: no signal
        QString boxText; // the one box shown, if any
    };
    const std::vector<Case> cases = {
        {"512 values import", lines(512, "0.001,\n"), false, 512, {}},
        {"513 values are too many", lines(513, "0.001\n"), false, 0, QStringLiteral("Taps > 512")},
        {"three values give exactly three", "0.25\n0.5\n0.25\n", false, 3, {}},
        {"an empty file does nothing", "", false, 0, {}},
        {"a cancel does nothing", "1\n", true, 0, {}},
        {"a word is refused with its line", "1\nabc\n", false, 0, QStringLiteral("invalid line 2")},
        {"1e99 is refused with its line", "1e99\n", false, 0, QStringLiteral("invalid line 1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // A new view, folder and spy for each case, so no coefficients or signals carry over.
        Importing s;
        // A copy, not a reference, or the comparison after the import would compare the vector
        // with itself.
        const std::vector<float> before = s.v.m_items[0].coeffs;
        const auto boxes = s.import(c.text, c.cancel);
        if (c.imported == 0) {
            EXPECT_EQ(s.spy.size(), 0);
            EXPECT_EQ(s.v.m_items[0].coeffs, before) << "nothing changes";
        } else {
            // ASSERT ends the test here, so first() is not called on an empty spy.
            ASSERT_EQ(s.spy.size(), 1);
            EXPECT_EQ(s.spy.first().at(0).toInt(), 0);
            const auto coeff = s.spy.first().at(1).value<std::vector<float>>();
            EXPECT_EQ(coeff.size(), c.imported);
            // The stored channel, the curve on display and the signal must all carry the same
            // taps; 512 values in the file mean 512 in each.
            EXPECT_EQ(s.v.m_items[0].coeffs, coeff);
            EXPECT_EQ(s.v.curveOf(0)->coeffs, coeff);
        }
        if (c.boxText.isEmpty()) {
            EXPECT_TRUE(boxes.empty());
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            // Only the start is compared, so the message may go on after the line number or the
            // limit.
            EXPECT_TRUE(boxes[0].text.startsWith(c.boxText)) << boxes[0].text.toStdString();
        }
    }
}

TEST(viewFir, UnopenableAndHugeFiles)
{
    QApplication& app = guiTestApp();
    (void)app;
    QTemporaryDir dir;
    std::vector<MsgBox::Request> boxes;
    MsgBox::Override box([&](const MsgBox::Request& r) {
        boxes.push_back(r);
        return QMessageBox::Ok;
    });
    // Starts with one value, so the check shows that a failed read empties the vector and does not
    // leave the old taps in it.
    std::vector<float> out{1.0f};
    viewFir::readFirFile(dir.filePath(QStringLiteral("missing.txt")), out);
    EXPECT_TRUE(out.empty());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("fir"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("invalid file path:") + dir.filePath(QStringLiteral("missing.txt")));

    // 64 MiB without a line feed: refused at the first line's limit, the rest never read.
    const QString huge = dir.filePath(QStringLiteral("huge.txt"));
    {
        // The inner block closes the file before the reader opens it. resize() sets the length
        // without the test having to build 64 MiB in memory.
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(64LL * 1024 * 1024));
    }
    // Emptied so that the count of one below belongs to this read alone.
    boxes.clear();
    viewFir::readFirFile(huge, out);
    EXPECT_TRUE(out.empty());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("line too long"))) << boxes[0].text.toStdString();

    // A path in UTF-8 opens as given.
    const QString named = dir.filePath(QStringLiteral("Koeffizienten-\u00e4\u00f6\u00fc.txt"));
    {
        QFile f(named);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("0.75\n");
    }
    boxes.clear();
    viewFir::readFirFile(named, out);
    EXPECT_EQ(out, std::vector<float>{0.75f});
    EXPECT_TRUE(boxes.empty());
}

// The junk coefficients passed to setData must not show up: each channel still starts with 512
// taps, a 1 followed by 511 zeros.
TEST(viewFir, ChannelsStartAsFlatImpulsesAndModesHideTheDesignRows)
{
    QApplication& app = guiTestApp();
    (void)app;
    viewFir v;
    // Connected before setData, so the later check for no signals covers loading, choosing the
    // channel and painting.
    QSignalSpy spy(&v, &viewFir::sig_import);
    vwData::firData junk;
    junk.coeffs = {0.5f, 0.5f};
    v.setData(2, junk);
    for (int ch = 0; ch < 2; ++ch) {
        SCOPED_TRACE(ch);
        ASSERT_EQ(v.m_items[static_cast<size_t>(ch)].coeffs.size(), 512u);
        EXPECT_EQ(v.m_items[static_cast<size_t>(ch)].coeffs[0], 1.0f);
        EXPECT_EQ(std::count(v.m_items[static_cast<size_t>(ch)].coeffs.begin(),
                             v.m_items[static_cast<size_t>(ch)].coeffs.end(), 0.0f),
                  511);
    }
    EXPECT_TRUE(v.curveView()->m_curves.empty()) << "no curve before setIndex";
    v.resize(897, 458);
    v.setIndex(1);
    v.show();
    (void)v.grab();
    const auto c = v.curveOf(1);
    // Without this an empty response would pass the loop below unchecked. A single 1 among zeros
    // has magnitude 1 at every frequency, which is 0 dB.
    ASSERT_FALSE(c->respGains.empty());
    for (float g : c->respGains)
        EXPECT_NEAR(g, 0.0f, 1e-3f);
    EXPECT_EQ(spy.size(), 0);

    v.setImportOnly(true);
    // isVisible() is true only if the parents are visible too, so these checks rely on the show()
    // above.
    auto visible = [&](const char* name) { return v.findChild<QWidget*>(QString::fromLatin1(name))->isVisible(); };
    EXPECT_TRUE(visible("pushButton_import"));
    for (const char* hidden : {"widget_window", "widget_taps", "widget_high", "widget_low", "comboBox_type",
                               "label_type", "pushButton_bypass", "pushButton_copyto"})
        EXPECT_FALSE(visible(hidden)) << hidden;
    // Import-only mode cuts the type list to one entry; leaving the mode brings back four.
    EXPECT_EQ(v.findChild<QComboBox*>(QStringLiteral("comboBox_type"))->count(), 1);
    v.setImportOnly(false);
    EXPECT_TRUE(visible("widget_low"));
    EXPECT_FALSE(visible("comboBox_type")) << "hidden by the earlier call";
    EXPECT_FALSE(visible("pushButton_import"));
    EXPECT_EQ(v.findChild<QComboBox*>(QStringLiteral("comboBox_type"))->count(), 4);

    // Recording starts here, so the two lines are one for the zero step and one for channel 5 of a
    // two-channel view. The step stays at 2.
    LogRecorder log;
    v.setGainRange(-24, 18, 0);
    v.setIndex(5);
    EXPECT_EQ(log.lines.size(), 2);
    EXPECT_EQ(v.curveView()->m_dbStep, 2);
}
