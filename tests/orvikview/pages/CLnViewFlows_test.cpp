// LN device page: preset, rename and file flows through their modal dialogs, and the channel copy.
#include "orvikview/pages/dlgTovikLnCopy.h"
#include "orvikview/views/dlgGlobal.h"
#include "orvikview/views/viewCompress.h"
#include "orvikview/views/viewDelay.h"
#include "orvikview/views/viewPeqHlpf.h"
#include "orvikview/views/viewPushers.h"
#include "tests/orvikview/pages/LnPageFixture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace lntest;
using namespace pagetest;

// Gives each test a fresh page of the kLn57 unit with its signals logged and its message boxes
// answered by boxes. A test queues its answers with answerModals() before it triggers the action,
// since a modal dialog would otherwise hold up the test. At the start preset 2, named Beta, is the
// current one.
class LnFlows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        page = makePage(kLn57);
        log = std::make_unique<SignalLog>(page.get());
    }
    std::unique_ptr<CLnView> page;
    // Declared after page so that it is destroyed first, while the page it listens to still
    // exists.
    std::unique_ptr<SignalLog> log;
    Boxes boxes;
    // Receives the duration of the progress dialog; -1 means that none has run. It is shared
    // because the queued step writes to it later, from inside the modal dialog.
    std::shared_ptr<int> progressMs = std::make_shared<int>(-1);
};

TEST_F(LnFlows, RecallAsksAndRefusesTheCurrentPreset)
{
    // The question is a message box behind the seam: answered Ok without a modal window.
    answerModals({pickRow(1)});
    page->recallAction()->trigger();
    // The question comes before the check for the current preset, so it is the first box seen,
    // while notices() starts with the warning that follows.
    ASSERT_FALSE(boxes.seen.empty());
    EXPECT_EQ(boxes.seen.front().text, QStringLiteral("Switch Preset(2) ?"));
    EXPECT_EQ(boxes.notices().at(0).text, QStringLiteral("Preset(2) is Current Preset"));
    EXPECT_EQ(boxes.notices().at(0).kind, MsgBox::Kind::Warning);
    EXPECT_TRUE(log->lines.isEmpty());

    boxes.seen.clear();
    auto seen = std::make_shared<std::vector<int>>();
    // The steps are used in the order the dialogs open: first the preset list, then the progress
    // bar. Rows count from 0 and presets from 1, so row 2 is sent as "recall 3".
    answerModals({pickRow(2, seen), progressRun(progressMs)});
    page->recallAction()->trigger();
    EXPECT_EQ(log->lines, QStringList{"recall 3"});
    EXPECT_EQ(*progressMs, 10000);
    EXPECT_EQ(*seen, (std::vector<int>{0, 1, 2})) << "used slots only";
    EXPECT_EQ(page->currentPreset(), 2) << "the page waits for the re-binding";

    log->clear();
    boxes.answer = QMessageBox::Cancel;
    // Only the list gets an answer here, because a cancelled question ends the flow before the
    // progress bar.
    answerModals({pickRow(0)});
    page->recallAction()->trigger();
    EXPECT_TRUE(log->lines.isEmpty()) << "cancelled question";
}

TEST_F(LnFlows, DeleteMarksTheSlotAndRefusesTheCurrentOne)
{
    answerModals({pickRow(1)});
    page->deleteAction()->trigger();
    // Unlike recall, which asks first, the refusal is checked against the notices alone, and the
    // name in slot 2 must survive it.
    ASSERT_EQ(boxes.notices().size(), 1u);
    EXPECT_EQ(boxes.notices().at(0).text, QStringLiteral("Preset(2) is Current Preset\nDo not delete"));
    EXPECT_EQ(boxes.notices().at(0).kind, MsgBox::Kind::Critical);
    EXPECT_EQ(page->presetNames().at(1), QStringLiteral("Beta"));

    answerModals({pickRow(2), progressRun(progressMs)});
    page->deleteAction()->trigger();
    EXPECT_EQ(log->lines, QStringList{"delete 3"});
    // The text NULL is what marks a slot as empty, so the name list and the table both have to
    // change to it.
    EXPECT_EQ(page->presetNames().at(2), QStringLiteral("NULL"));
    EXPECT_EQ(page->presetTable()->table()->item(2, 1)->text(), QStringLiteral("NULL"));
    EXPECT_EQ(*progressMs, 500);
}

TEST_F(LnFlows, SaveAsCopiesTheCurrentNameIntoTheEmptySlot)
{
    auto seen = std::make_shared<std::vector<int>>();
    answerModals({pickRow(4, seen), progressRun(progressMs)});
    page->saveAsAction()->trigger();
    EXPECT_EQ(*seen, (std::vector<int>{3, 4})) << "empty slots only";
    // From preset 2 to slot 5, which is row 4. The page moves to the new preset at once, whereas a
    // recall leaves the current one unchanged.
    EXPECT_EQ(log->lines, QStringList{"saveas 2 5"});
    EXPECT_EQ(page->presetNames().at(4), QStringLiteral("Beta"));
    EXPECT_EQ(page->currentPreset(), 5);
    EXPECT_EQ(*progressMs, 1000);
}

TEST_F(LnFlows, PresetNamesAreCheckedBeforeTheyAreSent)
{
    // The length limit counts encoded bytes, not characters: U+00E9 takes two bytes in UTF-8, so
    // ten of them make 20 and pass, while eleven make 22 and fail.
    const struct {
        QString name;
        const char* refusal; // null: accepted
        const char* why;
    } cases[] = {
        {QStringLiteral("SubNullBass"), "It cannot contain NULL strings", "Null inside a word"},
        {QStringLiteral("xnullx"), "It cannot contain NULL strings", "lower case"},
        {QStringLiteral("nULL"), nullptr, "a mix the three tests miss"},
        {QString(21, 'a'), "The length cannot exceed 20", "21 characters"},
        {QString(20, 'a'), nullptr, "20 characters"},
        {QString(10, QChar(0xE9)), nullptr, "20 bytes encoded"},
        {QString(11, QChar(0xE9)), "The length cannot exceed 20", "11 characters but 22 bytes: the unit keeps 20"},
        {QString(), nullptr, "empty is sent"},
    };
    for (const auto& c : cases) {
        // An accepted name stays in the list, so names and current preset are set again to give
        // each case the same start.
        page->setPresetList({QStringLiteral("Alpha"), QStringLiteral("Beta")});
        page->setCurrentPreset(2);
        log->clear();
        boxes.seen.clear();
        // An accepted name is followed by a progress bar that needs its own answer; a refused one
        // ends with the message box.
        if (c.refusal == nullptr)
            answerModals({typeName(c.name), progressRun(progressMs)});
        else
            answerModals({typeName(c.name)});
        page->renameAction()->trigger();
        if (c.refusal != nullptr) {
            EXPECT_TRUE(log->lines.isEmpty()) << c.why;
            ASSERT_EQ(boxes.notices().size(), 1u) << c.why;
            EXPECT_EQ(boxes.notices().at(0).text, QLatin1String(c.refusal)) << c.why;
            EXPECT_EQ(page->presetNames().at(1), QStringLiteral("Beta")) << c.why;
        } else {
            // The empty name is sent too, which leaves "rename 2 " with its trailing space in the
            // log.
            EXPECT_EQ(log->lines, QStringList{QStringLiteral("rename 2 ") + c.name}) << c.why;
            EXPECT_EQ(page->presetNames().at(1), c.name) << c.why;
            EXPECT_TRUE(page->findChild<QLabel*>(QStringLiteral("label_new_presetname"))->text().contains(c.name));
        }
    }
}

TEST_F(LnFlows, WithoutACurrentPresetStoreSaveAsAndRenameRefuse)
{
    // Presets count from 1, so 0 stands for having none.
    page->setCurrentPreset(0);
    // No dialog answers are queued: each action has to refuse before it opens a dialog.
    for (QAction* a : {page->storeAction(), page->saveAsAction(), page->renameAction()}) {
        boxes.seen.clear();
        a->trigger();
        ASSERT_EQ(boxes.notices().size(), 1u) << a->text().toStdString();
        EXPECT_EQ(boxes.notices().at(0).text, QStringLiteral("No current preset"));
        EXPECT_EQ(boxes.notices().at(0).kind, MsgBox::Kind::Warning);
    }
    EXPECT_TRUE(log->lines.isEmpty());
}

TEST_F(LnFlows, DeviceRename)
{
    // The cases share one page and the device name carries over between them. Only the last case
    // changes it, so the first can rely on "Stage Left" still being the name.
    const struct {
        QString typed;
        bool ok;
        QStringList expected;
        const char* refusal;
        const char* why;
    } cases[] = {
        {QStringLiteral("Stage Left"), true, {}, nullptr, "unchanged: nothing"},
        {QStringLiteral("Stage.Left"), true, {}, "Cannot contain characters such as (/ * .)", "a dot"},
        {QStringLiteral("A/B"), true, {}, "Cannot contain characters such as (/ * .)", "a slash"},
        {QStringLiteral("Delay*Tower"), true, {}, "Cannot contain characters such as (/ * .)", "a star"},
        {QStringLiteral("Other"), false, {}, nullptr, "cancelled"},
        {QStringLiteral("Σ Tower"), true, {QStringLiteral("devname Σ Tower")}, nullptr, "sent and shown"},
    };
    for (const auto& c : cases) {
        log->clear();
        boxes.seen.clear();
        answerModals({typeName(c.typed, c.ok)});
        // The button's released() signal is emitted directly, which runs the connected flow
        // without mouse events.
        emit page->findChild<QPushButton*>(QStringLiteral("pushButton_rename"))->released();
        EXPECT_EQ(log->lines, c.expected) << c.why;
        EXPECT_EQ(boxes.notices().size(), c.refusal ? 1u : 0u) << c.why;
        if (c.refusal) {
            EXPECT_EQ(boxes.notices().at(0).text, QLatin1String(c.refusal));
        }
    }
    EXPECT_EQ(page->deviceName(), QStringLiteral("Σ Tower"));
}

TEST_F(LnFlows, ExportEmitsTheChosenPathOnly)
{
    FileDialog::Request asked;
    QString answer;
    // Stands in for the file dialog until the end of the test. It needs a name, because an unnamed
    // object would be gone after this statement. answer is captured by reference, so changing it
    // below changes what the next dialog returns.
    FileDialog::Override files([&](const FileDialog::Request& r) {
        asked = r;
        return answer;
    });
    emit page->findChild<QPushButton*>(QStringLiteral("pushButton_file_save"))->released();
    // The empty path that answer starts with is how a cancelled dialog reports back.
    EXPECT_TRUE(log->lines.isEmpty()) << "cancelled";
    EXPECT_EQ(asked.kind, FileDialog::Kind::Save);
    EXPECT_EQ(asked.caption, QStringLiteral("Save File To PC"));
    EXPECT_EQ(asked.filter, QStringLiteral("JSON Files (*.json)"));
    EXPECT_EQ(asked.dir, QDir::currentPath());
    answer = QStringLiteral("/tmp/ln57.json");
    emit page->findChild<QPushButton*>(QStringLiteral("pushButton_file_save"))->released();
    EXPECT_EQ(log->lines, QStringList{"export /tmp/ln57.json"});
}

TEST(LnImport, FirstByteMustNameTheUnit)
{
    QTemporaryDir dir;
    // Writes the bytes and returns the path. The QFile closes when the helper returns, so the
    // content is on disk before a page tries to read it.
    auto file = [&](const char* name, QByteArray bytes) {
        const QString path = dir.filePath(QLatin1String(name));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    };
    // The three files share this content and differ only in the byte put in front, so that byte
    // alone must decide between them.
    QByteArray image(28206, '\x11');
    const QString f26 = file("ln31.json", QByteArray(1, '\x26') + image);
    const QString f48 = file("ln57.json", QByteArray(1, '\x48') + image);
    const QString f88 = file("ln93.json", QByteArray(1, '\x88') + image);
    const QString empty = file("empty.json", QByteArray());
    const QString missing = dir.filePath(QStringLiteral("gone.json"));
    const QString folder = dir.path();

    // Sent means the path goes out with a progress bar, Refused means an error box, and Silent
    // means no box at all but a line in the log.
    enum Verdict { Sent, Refused, Silent };
    const struct {
        Unit unit;
        QString path;
        Verdict verdict;
        const char* why;
    } cases[] = {
        {kLn31, f26, Sent, "its own file"},
        {kLn31, f48, Refused, "an LN57 file on an LN31"},
        {kLn31, f88, Refused, ""},
        {kLn31, empty, Refused, "empty counts as byte 0"},
        {kLn31, missing, Silent, "cannot be opened"},
        {kLn31, folder, Silent, "a folder"},
        {kLn57, f48, Sent, ""},
        {kLn57, f26, Refused, ""},
        {kLn57, f88, Refused, ""},
        {kLn57, empty, Refused, ""},
        {kLn57, missing, Silent, ""},
        {kLn93, f88, Sent, ""},
        {kLn93, f48, Refused, ""},
        {kLn93, f26, Refused, ""},
        {kLn93, empty, Refused, ""},
        {kLn93, missing, Silent, ""},
    };
    for (const auto& c : cases) {
        // Page, log and boxes are made anew for each case, since the unit changes and the counts
        // below start from nothing.
        auto page = makePage(c.unit);
        SignalLog log(page.get());
        Boxes boxes;
        auto ms = std::make_shared<int>(-1);
        FileDialog::Request asked;
        FileDialog::Override files([&](const FileDialog::Request& r) {
            asked = r;
            return c.path;
        });
        // Only an accepted file leads to a progress bar; the other verdicts end without one, so no
        // answer is queued.
        if (c.verdict == Sent)
            answerModals({progressRun(ms)});
        emit page->findChild<QPushButton*>(QStringLiteral("pushButton_file_open"))->released();
        const std::string why = std::string(c.unit.name) + " " + c.path.toStdString() + " " + c.why;
        EXPECT_EQ(asked.caption, QStringLiteral("Load File From PC"));
        switch (c.verdict) {
            case Sent:
                EXPECT_EQ(log.lines, QStringList{QStringLiteral("import ") + c.path}) << why;
                EXPECT_EQ(*ms, 10000) << why;
                EXPECT_TRUE(boxes.notices().empty()) << why;
                break;
            case Refused:
                EXPECT_TRUE(log.lines.isEmpty()) << why;
                ASSERT_EQ(boxes.notices().size(), 1u) << why;
                EXPECT_EQ(boxes.notices().at(0).title, QStringLiteral("Import Error"));
                // The message names the inputs and outputs of the page's own unit, not those of
                // the unit the file belongs to.
                EXPECT_EQ(boxes.notices().at(0).text,
                          QStringLiteral("Not a (%1x%2) File!!!").arg(c.unit.inputs).arg(c.unit.outputs))
                    << why;
                EXPECT_EQ(boxes.notices().at(0).kind, MsgBox::Kind::Critical);
                break;
            case Silent:
                EXPECT_TRUE(log.lines.isEmpty()) << why;
                EXPECT_TRUE(boxes.notices().empty()) << why;
                EXPECT_TRUE(boxes.logs.join('\n').contains(QStringLiteral("cannot be opened"))) << why;
                break;
        }
    }
}

// --- channel copy ---

// Answers the copy dialog: channels and modules switched on (an entry below 0 switches the
// following id off again), then Copy or close.
Step copyChoice(std::vector<int> channels, std::vector<int> modules, bool copy = true,
                std::shared_ptr<QWidget*> seen = nullptr)
{
    // Captures by value because the step runs later, once the dialog is open, when the arguments
    // of copyChoice() are gone. seen is a shared pointer, so the caller still gets the result.
    return [=](QWidget* w) {
        auto* d = qobject_cast<dlgTovikLnCopy*>(w);
        ASSERT_NE(d, nullptr) << "expected the copy dialog";
        if (seen)
            *seen = w;
        // A negative entry uses up the one after it, so it must never come last. {1, 2, -1, 2}
        // switches 1 and 2 on, then 2 off again, leaving channel 1.
        for (size_t i = 0; i < channels.size(); ++i)
            if (channels[i] < 0)
                d->onChannelClicked(channels[++i], false);
            else
                d->onChannelClicked(channels[i], true);
        for (int m : modules)
            d->onMoudleClicked(m, true);
        if (copy)
            d->onCopy();
        else
            d->close();
    };
}

// Adds nothing to the fixture; it only groups the copy tests under a suite name of their own.
class LnCopy : public LnFlows
{
};

TEST_F(LnCopy, GainAndPeqFromAnOutputBandByBand)
{
    page->strip(false)->setSelected(2, false);
    page->strip(false)->setDb(2, -4.5);
    vwData::peq band{1, 2500.0f, -3.0f, 1.4f};
    page->peqView(false)->setPeq(2, 5, band);
    // Drops whatever the setup above has logged, so that the list holds the copy alone.
    log->clear();
    answerModals({copyChoice({0, 5}, {0, 5}), progressRun(progressMs)});
    emit page->findChild<QPushButton*>(QStringLiteral("pushButton_copy"))->released();

    // One module is finished for all destinations before the next starts. Within the PEQ the band
    // is the outer step, so channels 0 and 5 both get band 0 before either gets band 1.
    QStringList expected{"db 0 out -4.5", "db 5 out -4.5"};
    for (int b = 0; b < 9; ++b)
        expected << QStringLiteral("peq 0 out %1").arg(b) << QStringLiteral("peq 5 out %1").arg(b);
    EXPECT_EQ(log->lines, expected);
    // The copy changes the page's own views as well as sending, so the destination has to show the
    // source's values.
    EXPECT_DOUBLE_EQ(page->strip(false)->db(5), -4.5);
    EXPECT_EQ(page->peqView(false)->peq(5, 5), band);
    // Two records are sent per band, channel 0 first, so band b for channel 5 sits at 2 * b + 1,
    // which is 11 for band 5.
    EXPECT_EQ(log->peqs.at(11), band) << "band 5 for channel 5";
    EXPECT_EQ(*progressMs, 1800);
    EXPECT_FALSE(page->selIsInput());
    EXPECT_EQ(page->curOut(), 2) << "the copy keeps the selection";
}

TEST_F(LnCopy, CompressorRecordsFromAnInput)
{
    page->strip(true)->setSelected(1, false);
    vwData::drc rec{20.0f, 400.0f, -30.0f, 5.0f};
    page->setCompress(rec, 1);
    // Channel 1 is both source and destination. It is not skipped: its own record is sent back to
    // it.
    answerModals({copyChoice({1, 3}, {4}), progressRun(progressMs)});
    page->copyChannel();
    EXPECT_EQ(log->lines, (QStringList{"comp 1 in", "comp 3 in"}));
    EXPECT_EQ(log->drcs.at(0), rec);
    EXPECT_EQ(log->drcs.at(1), rec);
    EXPECT_EQ(*page->dynamicsView(true)->itemAt(3), rec);
    // Channel 2 lies between the two destinations and must keep the default record.
    EXPECT_EQ(*page->dynamicsView(true)->itemAt(2), vwData::drc{});
    EXPECT_EQ(*progressMs, 500);
}

TEST_F(LnCopy, MutePolarityDelayAndFilters)
{
    page->strip(false)->setSelected(0, false);
    page->strip(false)->setMute(0, true);
    page->strip(false)->setInvert(0, true);
    page->setDelay(10.5, 0, false);
    vwData::hlpf_pair hp{3, 90.0f}, lp{12, 12000.0f};
    page->setHpf(&hp, 0);
    page->setLpf(&lp, 0);
    answerModals({copyChoice({7}, {1, 2, 3, 6}), progressRun(progressMs)});
    page->copyChannel();
    // The delay is sent as a count of samples at 48 per millisecond, so 10.5 ms becomes 504.
    // Module 6 covers both filters and sends the high-pass before the low-pass.
    EXPECT_EQ(log->lines, (QStringList{"mute 7 out 1", "inv 7 out 1", "delay 7 out 0 504", "hpf 7 out 3 90",
                                       "lpf 7 out 12 12000"}));
    EXPECT_TRUE(page->strip(false)->isMute(7));
    EXPECT_DOUBLE_EQ(page->delayView(false)->delayMs(7), 10.5);
    EXPECT_EQ(page->peqView(false)->lpf(7), lp);
    EXPECT_EQ(*progressMs, 1800);

    // A part of a sample is cut off, not rounded: 0.1 ms is 4.8 samples and goes out as 4, and
    // 0.01 ms is 0.48 and goes out as 0.
    const struct {
        double ms;
        int samples;
    } delays[] = {{0.1, 4}, {0.01, 0}, {500.0, 24000}};
    for (const auto& d : delays) {
        log->clear();
        page->setDelay(d.ms, 0, false);
        answerModals({copyChoice({1}, {3}), progressRun(progressMs)});
        page->copyChannel();
        EXPECT_EQ(log->lines, QStringList{QStringLiteral("delay 1 out 0 %1").arg(d.samples)}) << d.ms;
    }
}

TEST_F(LnCopy, ReloadedDelaysCopyTheirOwnCount)
{
    page->strip(true)->setSelected(0, false);
    // Since fractions are cut off, a count must come back from milliseconds without loss. Were 1 /
    // 48 ms rounded to 0.02 on the way, 0.02 * 48 = 0.96 would be sent as 0 instead of 1.
    for (int s : {0, 1, 47, 95, 1001, 12345, 23999, 24000}) {
        log->clear();
        page->setDelay(s / 48.0, 0, true); // as the loader shows a cached count
        answerModals({copyChoice({2}, {3}), progressRun(progressMs)});
        page->copyChannel();
        EXPECT_EQ(log->lines, QStringList{QStringLiteral("delay 2 in 0 %1").arg(s)}) << s;
    }
}

TEST_F(LnCopy, EdgesOfTheChoice)
{
    page->strip(true)->setSelected(0, false);
    // A progress of -1 means the bar never ran. Once Copy is pressed the bar runs even when
    // nothing is sent, for 1800 with the PEQ among the modules and for 500 in the other cases
    // here.
    const struct {
        std::vector<int> channels;
        std::vector<int> modules;
        bool copy;
        QStringList expected;
        int progress;
        const char* why;
    } cases[] = {
        {{}, {0, 5}, true, {}, 1800, "modules but no destination: the bar still runs"},
        {{}, {0}, true, {}, 500, ""},
        {{1}, {0}, false, {}, -1, "closed without Copy: nothing"},
        {{1, 2, -1, 2}, {1}, true, {"mute 1 in 0"}, 500, "a switch turned off again is no destination"},
        {{0}, {6}, true, {}, 500, "inputs offer no HLPF"},
        {{9, 1}, {2}, true, {"inv 1 in 0"}, 500, "a channel the unit lacks is passed over"},
    };
    for (const auto& c : cases) {
        log->clear();
        *progressMs = -1;
        // Without Copy the flow stops at the dialog, so no progress answer is queued.
        if (c.copy)
            answerModals({copyChoice(c.channels, c.modules), progressRun(progressMs)});
        else
            answerModals({copyChoice(c.channels, c.modules, false)});
        page->copyChannel();
        EXPECT_EQ(log->lines, c.expected) << c.why;
        EXPECT_EQ(*progressMs, c.progress) << c.why;
    }
}

TEST_F(LnCopy, TitleNamesTheSource)
{
    QString title;
    // Reads the dialog while it is open and then closes it without copying. The same step serves
    // both sources, as it asks the page which side is selected: 4 destinations for an input, 8 for
    // an output.
    auto read = [&](QWidget* w) {
        auto* d = qobject_cast<dlgTovikLnCopy*>(w);
        ASSERT_NE(d, nullptr);
        QQuickItem* root = d->quickWidget()->rootObject();
        // The root object is null when the QML scene did not load, so this is checked before its
        // properties are read.
        ASSERT_NE(root, nullptr);
        title = root->property("m_title").toString();
        EXPECT_EQ(root->property("m_buttonCount").toInt(), page->selIsInput() ? 4 : 8);
        d->close();
    };
    page->strip(true)->setSelected(0, false);
    answerModals({read});
    page->copyChannel();
    EXPECT_EQ(title, QStringLiteral("Current source channel:  A"));
    // Inputs are named by letter and outputs by number counted from 1, so index 7 reads OUT8.
    page->strip(false)->setSelected(7, false);
    answerModals({read});
    page->copyChannel();
    EXPECT_EQ(title, QStringLiteral("Current source channel:  OUT8"));
}

} // namespace
