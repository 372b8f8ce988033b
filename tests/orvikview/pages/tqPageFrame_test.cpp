// Common frame of the first-line device pages, on a small page of its own: header setters,
// preset flows, rename, files, the panel lock, the event filter and the two languages.
#include "orvikview/app/kit/PanelLockCode.h"
#include "orvikview/app/kit/dlgProgress.h"
#include "orvikview/pages/tqPageFrame.h"
#include "orvikview/views/dlgBypassRouteTbl.h"
#include "tests/orvikview/pages/PageFlows.h"

#include <QAction>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using namespace pagetest;

// Drives the shared page frame through a minimal subclass that supplies the widgets and records
// the two virtual hooks. The fixture gives it five preset slots, preset 3 as the current one and
// spies on nine signals. A test queues answers for the modal dialogs first, then calls a flow or
// sends an event, and finally compares the message boxes, the signals and the page's own state.
// Answers must be queued before the call, because the dialogs run inside it.
const QString kSalt = QStringLiteral("0a1b2c3d4e5f6071");

// The frame around a bare form: the navigation buttons, their labels and the header.
class FramePage : public tqPageFrame
{
public:
    // The name reappears in the refusal of a bad parameter file, and 217 is the file size in bytes
    // that import accepts.
    FramePage() : tqPageFrame(Model{QStringLiteral("TQ508RW"), 217, true}, nullptr)
    {
        auto* lay = new QVBoxLayout(this);
        auto button = [&](const char* name) {
            auto* b = new QPushButton(this);
            b->setObjectName(QLatin1String(name));
            lay->addWidget(b);
            return b;
        };
        auto label = [&](QWidget* parent, const char* name) {
            auto* l = new QLabel(parent);
            l->setObjectName(QLatin1String(name));
            // A label goes into its parent's layout if there is one. The header therefore needs
            // its own layout before its five labels are made, or they would land in the page's
            // layout.
            parent->layout() != nullptr ? parent->layout()->addWidget(l) : lay->addWidget(l);
            return l;
        };
        w.home = button("pushButton_return");
        w.homeLabel = label(this, "label_home");
        w.fileSave = button("pushButton_file_save");
        w.exportLabel = label(this, "label_export");
        w.fileOpen = button("pushButton_file_open");
        w.importLabel = label(this, "label_import");
        w.preset = button("pushButton_preset");
        w.presetLabel = label(this, "label_preset");
        w.rename = button("pushButton_rename");
        w.renameLabel = label(this, "label_rename");
        w.bypassIn = button("pushButton_bypass_tbl_in");
        w.inBypassLabel = label(this, "label_inbypass");
        w.bypassOut = button("pushButton_bypass_tbl_out");
        w.outBypassLabel = label(this, "label_outbypass_2");
        w.lock = button("pushButton_password");
        w.lockLabel = label(this, "label_lock");
        w.header = new QWidget(this);
        w.header->setObjectName(QStringLiteral("widget_presetroi"));
        w.header->setLayout(new QVBoxLayout);
        lay->addWidget(w.header);
        w.devName = label(w.header, "label_new_devname");
        w.presetId = label(w.header, "label_new_presetid");
        w.presetName = label(w.header, "label_new_presetname");
        w.arrayName = label(w.header, "label_new_array");
        w.unitId = label(w.header, "label_new_arraybox");
        // The frame gets the widget set only now, when each pointer the form provides has been
        // filled in.
        initFrame(w);
        m_throttle.bindTimer(&m_timer, kSendPeriodMs);
    }

    Widgets w;
    // Counts calls of the hook, so the unlock test can show that a second unlock does not reveal
    // the output side again.
    int revealed = 0;
    std::vector<BilingualText::Lang> pageTexts;

protected:
    void revealOutputSide() override { ++revealed; }
    void applyPageTexts(BilingualText::Lang lang) override { pageTexts.push_back(lang); }
};

// Counts every frame signal of a page.
struct Spies {
    // A spy records from its construction on, so whatever the page emitted earlier is not counted.
    explicit Spies(tqPageFrame& p)
        : ret(&p, &tqPageFrame::onsigReturn), save(&p, &tqPageFrame::onsigSaveToPc),
          load(&p, &tqPageFrame::onsigLoadFromPc), devRename(&p, &tqPageFrame::onsigDeviceRename),
          store(&p, &tqPageFrame::onsigPresetSave), call(&p, &tqPageFrame::onsigPresetCall),
          remove(&p, &tqPageFrame::onsigPresetRemove), saveAs(&p, &tqPageFrame::onsigPresetSaveas),
          rename(&p, &tqPageFrame::onsigPresetRename)
    {
    }
    // Zero here proves that a refused or cancelled flow sent nothing at all, not just that one
    // expected signal is absent.
    int total() const
    {
        return ret.count() + save.count() + load.count() + devRename.count() + store.count() + call.count() +
               remove.count() + saveAs.count() + rename.count();
    }
    QSignalSpy ret, save, load, devRename, store, call, remove, saveAs, rename;
};

class tqPageFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        guiTestApp();
        // The stored code is made from 1234 with a fixed salt, so 1234 is the code that unlocks in
        // these tests. The reader is set before the page exists, and the former one is kept for
        // TearDown.
        m_previousReader = PanelLockCode::setReader([] { return PanelLockCode::make("1234", kSalt); });
        page = std::make_unique<FramePage>();
        // "NULL" marks an empty slot. Rows count from 0 and preset numbers from 1: rows 0, 2 and 4
        // hold presets 1, 3 and 5, while slots 2 and 4 are free.
        page->setPresetList({"Bass", "NULL", "Vocal", "NULL", "Live"});
        page->setCurrentPreset(3);
        page->setDeviceName("Stage left");
        // Created after the setters, so each test starts with all counts at zero.
        spies = std::make_unique<Spies>(*page);
    }
    void TearDown() override
    {
        spies.reset();
        page.reset();
        // The reader outlives the page, so it is put back for whatever test runs next.
        PanelLockCode::setReader(m_previousReader);
    }

    std::unique_ptr<FramePage> page;
    std::unique_ptr<Spies> spies;
    PanelLockCode::Reader m_previousReader;

    // Step for the progress dialog that follows an accepted action. It checks that the modal
    // widget is the page's own progress dialog, then ends it through the page. Flows that reach
    // the progress dialog queue it last, after the step that picks a row or types a name.
    Step endProgress()
    {
        return [this](QWidget* w) {
            EXPECT_EQ(w, page->progress());
            page->stopProgress();
        };
    }
};

TEST_F(tqPageFrameTest, HeaderSettersFillTheFiveLabels)
{
    page->setArrayName("Main L");
    // Zero is a real unit number and has to show as (0), not as an empty field.
    page->setUnitId(0);
    EXPECT_EQ(page->w.presetId->text(),
              "<font color='#BDBDBD'>Current PresetNo:<br></font><font color='#00C800'>(3)\n</font>");
    EXPECT_EQ(page->w.presetName->text(),
              "<font color='#BDBDBD'>Preset Name:<br></font><font color='#00C800'>(Vocal)\n</font>");
    EXPECT_EQ(page->w.devName->text(),
              "<font color='#BDBDBD'>Device Name:<br></font><font color='#00C800'>(Stage left)\n</font>");
    EXPECT_EQ(page->w.arrayName->text(),
              "<font color='#BDBDBD'>Array Name:\n</font><font color='#00BD00'>(Main L)\n</font>");
    EXPECT_EQ(page->w.unitId->text(), "<font color='#BDBDBD'>Unit ID:\n</font><font color='#00BD00'>(0)\n</font>");

    // No slot behind the number: the number shows with an empty name.
    for (int no : {0, 6}) {
        // With five slots, 0 and 6 lie just outside either end of the valid range 1 to 5. The name
        // lookup must cope with both.
        page->setCurrentPreset(no);
        EXPECT_EQ(page->w.presetName->text(),
                  "<font color='#BDBDBD'>Preset Name:<br></font><font color='#00C800'>()\n</font>");
        EXPECT_TRUE(page->w.presetId->text().contains(QString("(%1)").arg(no)));
    }

    // A name carrying U+03A3 and a plain one decode alike (the local encoding is UTF-8).
    page->setDeviceName("Amp \xCE\xA3 1");
    // The bytes CE A3 form one character, so the eight bytes passed in must come back as seven
    // characters.
    EXPECT_EQ(page->deviceName(), QString::fromUtf8("Amp \xCE\xA3 1"));
    EXPECT_TRUE(page->w.devName->text().contains(QString::fromUtf8("(Amp \xCE\xA3 1)")));

    page->showPresetAlarm();
    // The selector names the header widget, so the red background is not applied to the labels
    // inside it.
    EXPECT_EQ(page->w.header->styleSheet(), "#widget_presetroi {background-color:rgba(255,0,0,80);}");
    page->clearPresetAlarm();
    EXPECT_EQ(page->w.header->styleSheet(), "#widget_presetroi {background-color:transparent;}");
    EXPECT_EQ(spies->total(), 0);
}

TEST_F(tqPageFrameTest, IncreaseFontSizeGrowsPointsOrPixels)
{
    // The application font is shared by the whole test program, so it is saved here and put back
    // at the end. The checks in between are EXPECTs, which do not leave the test early and skip
    // that.
    const QFont original = QApplication::font();
    QFont points = original;
    points.setPointSize(10);
    QApplication::setFont(points);
    page->increaseFontSize();
    EXPECT_EQ(page->w.unitId->font().pointSize(), 11);
    QFont pixels = original;
    pixels.setPixelSize(14);
    // A font set in pixels reports a point size of -1, so adding one to the points would be
    // useless. The frame has to raise the pixel size instead, from 14 to 15.
    QApplication::setFont(pixels);
    page->increaseFontSize();
    EXPECT_EQ(page->w.devName->font().pixelSize(), 15);
    QApplication::setFont(original);
}

TEST_F(tqPageFrameTest, RecallWarnsOnTheCurrentPresetAndWaitsForAnother)
{
    Boxes boxes;
    auto seen = std::make_shared<std::vector<int>>();
    // Row 2 is preset 3, the current one. The shared vector collects the rows the dialog offers.
    answerModals({pickRow(2, seen)});
    page->recallPreset();
    EXPECT_EQ(*seen, (std::vector<int>{0, 2, 4})); // used slots only
    // Two boxes appear because the question comes first; the check against the current preset
    // follows only after the operator has agreed.
    ASSERT_EQ(boxes.seen.size(), 2u);
    EXPECT_EQ(boxes.seen[0].text, "Switch Preset(3) ?");
    EXPECT_EQ(boxes.seen[1].kind, MsgBox::Kind::Warning);
    EXPECT_EQ(boxes.seen[1].text, "Preset(3) is Current Preset");
    EXPECT_TRUE(boxes.seen[1].title.isEmpty());
    EXPECT_EQ(spies->total(), 0);

    answerModals({pickRow(4), endProgress()});
    page->recallPreset();
    ASSERT_EQ(spies->call.count(), 1);
    // The signal carries the preset number, not the row: row 4 gives 5.
    EXPECT_EQ(spies->call.at(0).at(0).toInt(), 5);
    EXPECT_EQ(page->progress()->tickMs, 100); // 10 s
    EXPECT_EQ(page->presetNo(), 3);           // changes only with the device's report
}

TEST_F(tqPageFrameTest, CancelledDialogsEmitNothing)
{
    Boxes boxes;
    // First round: each dialog is left without a choice, so no question should follow. The two
    // rename dialogs even have a new name typed in before they are cancelled.
    answerModals({closeDialog()});
    page->recallPreset();
    answerModals({closeDialog()});
    page->deletePreset();
    answerModals({closeDialog()});
    page->saveAsPreset();
    answerModals({typeName("Other", false)});
    page->renamePreset();
    answerModals({typeName("Other", false)});
    page->renameDevice();
    // Second round: a valid row is picked, but the question after it is answered with Cancel.
    // Save-as uses row 1 because it offers empty slots only.
    boxes.answer = QMessageBox::Cancel;
    answerModals({pickRow(0)});
    page->recallPreset();
    answerModals({pickRow(0)});
    page->deletePreset();
    answerModals({pickRow(1)});
    page->saveAsPreset();
    {
        // An empty path is how a cancelled file dialog reports itself. The override lasts until
        // the end of this block.
        FileDialog::Override cancel([](const FileDialog::Request&) { return QString(); });
        page->exportToPc();
        page->importFromPc();
    }
    EXPECT_EQ(spies->total(), 0);
    // Questions were asked in the second round, so it is the notices that must be empty here, not
    // everything seen.
    EXPECT_EQ(boxes.notices().size(), 0u);
    EXPECT_EQ(page->presets(), (QList<QString>{"Bass", "NULL", "Vocal", "NULL", "Live"}));
}

TEST_F(tqPageFrameTest, KeysStoreReturnAndRename)
{
    Boxes boxes;
    answerModals({endProgress()});
    QKeyEvent ctrlS(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier);
    // sendEvent() delivers at once, so the whole store flow, its progress dialog included, is over
    // when it returns.
    QCoreApplication::sendEvent(page.get(), &ctrlS);
    ASSERT_EQ(spies->store.count(), 1);
    EXPECT_EQ(spies->store.at(0).at(0).toInt(), 3);
    EXPECT_TRUE(boxes.seen.empty()); // no question
    EXPECT_EQ(page->progress()->tickMs, 10);

    // S without Ctrl and Ctrl with an unassigned key must both be ignored; the total stays at the
    // one store from above.
    QKeyEvent plainS(QEvent::KeyPress, Qt::Key_S, Qt::NoModifier);
    QCoreApplication::sendEvent(page.get(), &plainS);
    QKeyEvent ctrlX(QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier);
    QCoreApplication::sendEvent(page.get(), &ctrlX);
    EXPECT_EQ(spies->total(), 1);

    QKeyEvent ctrlZ(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
    QCoreApplication::sendEvent(page.get(), &ctrlZ);
    EXPECT_EQ(spies->ret.count(), 1);

    QKeyEvent ctrlD(QEvent::KeyPress, Qt::Key_D, Qt::ControlModifier);
    answerModals({[](QWidget* w) {
        auto* d = qobject_cast<dlgRename*>(w);
        // A failed ASSERT in a lambda leaves only the lambda, not the test; here it prevents the
        // null pointer from being used.
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), "Preset Rename");
        // The dialog opens with the current preset's name filled in.
        EXPECT_EQ(d->text(), "Vocal");
        emit d->cancelButton()->released();
    }});
    QCoreApplication::sendEvent(page.get(), &ctrlD);
    EXPECT_EQ(spies->rename.count(), 0);
}

TEST_F(tqPageFrameTest, SaveAsListsEmptySlotsAndTheCopyBecomesCurrent)
{
    Boxes boxes;
    auto seen = std::make_shared<std::vector<int>>();
    answerModals({pickRow(3, seen), endProgress()});
    page->saveAsPreset();
    EXPECT_EQ(*seen, (std::vector<int>{1, 3}));
    EXPECT_EQ(boxes.seen.at(0).text, "Save As Preset(4) ?");
    ASSERT_EQ(spies->saveAs.count(), 1);
    // The first argument is the source preset 3, the second the target 4, which is row 3 plus one.
    EXPECT_EQ(spies->saveAs.at(0).at(0).toInt(), 3);
    EXPECT_EQ(spies->saveAs.at(0).at(1).toInt(), 4);
    EXPECT_EQ(page->presets().at(3), "Vocal");
    // Recall leaves the number alone until the device reports, but save-as moves the page to the
    // copy at once. List, header and table must all agree on it.
    EXPECT_EQ(page->presetNo(), 4);
    EXPECT_TRUE(page->w.presetName->text().contains("(Vocal)"));
    EXPECT_TRUE(page->w.presetId->text().contains("(4)"));
    EXPECT_EQ(page->presetTable()->table()->item(3, 1)->text(), "Vocal");
}

TEST_F(tqPageFrameTest, SaveAsStopsWhenTheCurrentPresetWentDuringTheQuestion)
{
    // The question runs a nested loop, in which the main window may rebuild the page: here the
    // unit reports no current preset while the operator is still asked. Nothing may be copied
    // from a slot that no longer is the current preset's.
    std::vector<QString> asked;
    // This test needs a box that acts on the page while it is open, so it installs its own
    // override in place of Boxes.
    MsgBox::Override box([&](const MsgBox::Request& r) {
        asked.push_back(r.text);
        if (r.kind == MsgBox::Kind::Question)
            page->setCurrentPreset(0);
        // The operator still agrees, so only a fresh look at the current preset after the question
        // can stop the copy.
        return int(QMessageBox::Ok);
    });
    answerModals({pickRow(1)});
    page->saveAsPreset();
    // The flow ends quietly: no second box follows the question, and slot 2 stays empty.
    EXPECT_EQ(asked, (std::vector<QString>{"Save As Preset(2) ?"}));
    EXPECT_EQ(spies->total(), 0);
    EXPECT_EQ(page->presets(), (QList<QString>{"Bass", "NULL", "Vocal", "NULL", "Live"}));
    EXPECT_EQ(page->presetNo(), 0);
}

TEST_F(tqPageFrameTest, DeleteRefusesTheCurrentPresetOnTwoLines)
{
    Boxes boxes;
    // Row 2 is the current preset 3. No progress step is queued, as the refusal ends the flow
    // before that dialog.
    answerModals({pickRow(2)});
    page->deletePreset();
    ASSERT_EQ(boxes.notices().size(), 1u);
    EXPECT_EQ(boxes.notices()[0].kind, MsgBox::Kind::Critical);
    EXPECT_EQ(boxes.notices()[0].text, "Preset(3) is Current Preset\nDo not delete");
    EXPECT_EQ(spies->total(), 0);

    answerModals({pickRow(0), endProgress()});
    page->deletePreset();
    // The question is the last box seen, so a successful delete adds no notice after it.
    EXPECT_EQ(boxes.seen.back().text, "Delete Preset(1) ?");
    ASSERT_EQ(spies->remove.count(), 1);
    EXPECT_EQ(spies->remove.at(0).at(0).toInt(), 1);
    // The slot gets the empty marker again, and it is the marker that makes a slot count as free.
    EXPECT_EQ(page->presets().at(0), "NULL");
    EXPECT_EQ(page->progress()->tickMs, 5);
}

TEST_F(tqPageFrameTest, PresetNamesAreChecked)
{
    struct Case {
        const char* name;
        const char* refusal; // null: accepted
    };
    // "my null" shows that the word is refused anywhere in the name. "Null_x" breaks two rules,
    // and the NULL check answers before the one for characters. The length limit includes 20:
    // twenty digits pass, twenty-one do not.
    const Case cases[] = {
        {"Bass_1", "contain ( _ . / ) character"},
        {"a.b", "contain ( _ . / ) character"},
        {"nULL", nullptr}, // only the three written forms are refused
        {"my null", "contain 'NULL' strings !!!"},
        {"Null_x", "contain 'NULL' strings !!!"}, // only the first message shows
        {"12345678901234567890", nullptr},
        {"123456789012345678901", "length > 20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Boxes boxes;
        // New spies for each case, otherwise the rename of an accepted name would still be counted
        // in the next case's total.
        spies = std::make_unique<Spies>(*page);
        // Only an accepted name gets as far as the progress dialog, so a refused one queues just
        // the typing.
        answerModals(c.refusal ? std::vector<Step>{typeName(c.name)}
                               : std::vector<Step>{typeName(c.name), endProgress()});
        page->renamePreset();
        if (c.refusal != nullptr) {
            ASSERT_EQ(boxes.notices().size(), 1u);
            EXPECT_EQ(boxes.notices()[0].kind, MsgBox::Kind::Critical);
            EXPECT_EQ(boxes.notices()[0].text, c.refusal);
            EXPECT_EQ(spies->total(), 0);
        } else {
            EXPECT_TRUE(boxes.notices().empty());
            ASSERT_EQ(spies->rename.count(), 1);
            EXPECT_EQ(spies->rename.at(0).at(0).toInt(), 3);
            EXPECT_EQ(spies->rename.at(0).at(1).toString(), c.name);
            EXPECT_EQ(page->presets().at(2), c.name);
            EXPECT_TRUE(page->w.presetName->text().contains(QString("(%1)").arg(c.name)));
        }
    }
}

TEST_F(tqPageFrameTest, WithoutACurrentPresetStoreRenameAndSaveAsAreRefused)
{
    // 0 means no current preset and 9 points past the five slots; both must be treated alike.
    for (int no : {0, 9}) {
        page->setCurrentPreset(no);
        Boxes boxes;
        page->storePreset();
        page->renamePreset();
        page->saveAsPreset();
        // One warning from each of the three calls. No dialog answers are queued, since the
        // refusal comes before any dialog opens.
        ASSERT_EQ(boxes.seen.size(), 3u);
        for (const auto& r : boxes.seen) {
            EXPECT_EQ(r.kind, MsgBox::Kind::Warning);
            EXPECT_EQ(r.text, "No current preset");
        }
        EXPECT_EQ(spies->total(), 0);
    }
}

TEST_F(tqPageFrameTest, DeviceRenameRefusesCharactersAndIgnoresTheSameName)
{
    Boxes boxes;
    // Confirming the unchanged name counts as nothing to do: no message and no signal.
    answerModals({typeName("Stage left")});
    page->renameDevice();
    EXPECT_EQ(spies->total(), 0);
    EXPECT_TRUE(boxes.seen.empty());

    answerModals({typeName("Stage*left")});
    page->renameDevice();
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].kind, MsgBox::Kind::Critical);
    EXPECT_EQ(boxes.seen[0].text, "Cannot contain characters such as (/ * .)");
    EXPECT_EQ(spies->total(), 0);

    answerModals({[](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "Device Rename");
        // typeName() returns a step, which is called here by hand after the title check. The name
        // mixes a Latin-1 letter with a character outside Latin-1, so it has to survive as Unicode
        // all the way to the signal.
        typeName(QString::fromUtf8("Bühne \xCE\xA3"))(w);
    }});
    page->renameDevice();
    ASSERT_EQ(spies->devRename.count(), 1);
    EXPECT_EQ(spies->devRename.at(0).at(0).toString(), QString::fromUtf8("Bühne \xCE\xA3"));
    // The page takes over the new name itself, without a report from the device.
    EXPECT_EQ(page->deviceName(), QString::fromUtf8("Bühne \xCE\xA3"));
    EXPECT_TRUE(page->w.devName->text().contains(QString::fromUtf8("(Bühne \xCE\xA3)")));
}

TEST_F(tqPageFrameTest, FilesOfTheWrongSizeAreRefused)
{
    QTemporaryDir dir;
    // Writes a file of the given length filled with the byte 1. The good file is therefore no JSON
    // either, and is still accepted: import judges by size alone.
    auto write = [&](const char* name, int bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(bytes, '\x01'));
        return path;
    };
    const QString good = write("good.json", 217);
    const QString other = write("tq61w.json", 2709);
    const QString empty = write("empty.json", 0);

    Boxes boxes;
    QString answer;
    std::vector<FileDialog::Request> asked;
    // The lambda reads answer by reference, so the test changes the chosen path between calls,
    // while asked keeps each request for the caption and filter checks.
    FileDialog::Override pick([&](const FileDialog::Request& r) {
        asked.push_back(r);
        return answer;
    });
    // Four ways to fail: a wrong size, an empty file, a path that does not exist, and a directory.
    // Each gives the same message with its own path.
    for (const QString& bad : {other, empty, dir.filePath("missing.json"), dir.path()}) {
        answer = bad;
        page->importFromPc();
        ASSERT_FALSE(boxes.seen.empty());
        EXPECT_EQ(boxes.seen.back().kind, MsgBox::Kind::Critical);
        EXPECT_EQ(boxes.seen.back().text, QString("(%1) is not a TQ508RW parameter file").arg(bad));
    }
    EXPECT_EQ(boxes.seen.size(), 4u);
    // Each refusal also leaves one log entry.
    EXPECT_EQ(boxes.logs.size(), 4);
    EXPECT_EQ(spies->total(), 0);

    answer = good;
    answerModals({endProgress()});
    page->importFromPc();
    ASSERT_EQ(spies->load.count(), 1);
    EXPECT_EQ(spies->load.at(0).at(0).toString(), good);
    EXPECT_EQ(asked.back().kind, FileDialog::Kind::Open);
    EXPECT_EQ(asked.back().caption, "Load File From PC");
    EXPECT_EQ(asked.back().filter, "JSON Files (*.json)");

    // This file does not exist yet, and export accepts it: the size rule concerns reading only.
    answer = dir.filePath("out.json");
    page->exportToPc(); // no progress dialog
    ASSERT_EQ(spies->save.count(), 1);
    EXPECT_EQ(spies->save.at(0).at(0).toString(), answer);
    EXPECT_EQ(asked.back().kind, FileDialog::Kind::Save);
    EXPECT_EQ(asked.back().caption, "Save File To PC");
}

TEST_F(tqPageFrameTest, UnlockWithAWrongThenARightCode)
{
    // isVisible() is false for any child of a hidden window, so without show() the first checks
    // would prove nothing and the later ones would fail.
    page->show();
    Boxes boxes;
    EXPECT_FALSE(page->w.bypassOut->isVisible());
    EXPECT_FALSE(page->w.outBypassLabel->isVisible());

    answerModals({typeCode("1111")});
    page->unlockPanel();
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, "Password error");
    EXPECT_EQ(page->revealed, 0);
    EXPECT_FALSE(page->w.bypassOut->isVisible());

    answerModals({typeCode("1234")});
    // The first attempt called the function directly; this one goes through the button and so also
    // tests its connection.
    emit page->w.lock->released();
    EXPECT_EQ(page->revealed, 1);
    EXPECT_TRUE(page->w.bypassOut->isVisible());
    EXPECT_TRUE(page->w.outBypassLabel->isVisible());

    // Once unlocked, the page stays so: a further request brings only a notice, and the reveal
    // count remains 1.
    page->unlockPanel(); // no dialog this time
    ASSERT_EQ(boxes.seen.size(), 2u);
    EXPECT_EQ(boxes.seen[1].kind, MsgBox::Kind::Information);
    EXPECT_EQ(boxes.seen[1].text, "is unlock");
    EXPECT_EQ(page->revealed, 1);
}

TEST_F(tqPageFrameTest, NavigationIconsFollowTheMouseAndThePresetButtonOpensTheMenu)
{
    page->show();
    // QIcon has no comparison operator, so icons are drawn at 30 by 30 and compared as images.
    auto image = [](const QIcon& icon) { return icon.pixmap(30, 30).toImage(); };
    const QImage rest = image(QIcon(":/resource/menuicon/return-gray.png"));
    const QImage light = image(QIcon(":/resource/menuicon/return-light.png"));
    ASSERT_FALSE(rest.isNull());
    ASSERT_FALSE(light.isNull());
    // If the two pictures were equal or missing, the hover checks below would pass without showing
    // anything.
    EXPECT_NE(rest, light);
    EXPECT_EQ(image(page->w.home->icon()), rest);

    // The events are sent straight to the button, so the test does not depend on where the real
    // pointer is.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(page->w.home, &enter);
    EXPECT_EQ(image(page->w.home->icon()), light);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(page->w.home, &leave);
    EXPECT_EQ(image(page->w.home->icon()), rest);

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(page->w.fileSave, &press);
    // The press enlarges the icon from 30 to 40 and the release brings it back.
    EXPECT_EQ(page->w.fileSave->iconSize(), QSize(40, 40));
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    {
        // Releasing this button starts the export, so the file dialog needs an answer; the empty
        // path ends the flow without a signal.
        FileDialog::Override cancel([](const FileDialog::Request&) { return QString(); });
        QCoreApplication::sendEvent(page->w.fileSave, &release);
    }
    EXPECT_EQ(page->w.fileSave->iconSize(), QSize(30, 30));
    QCoreApplication::sendEvent(page->w.preset, &press);
    EXPECT_EQ(page->w.preset->iconSize(), QSize(30, 30)); // only home, export and import grow

    QStringList items;
    // Registered before the release that opens the menu. The callback notes the entries and closes
    // the popup, so none of them is triggered.
    whenPopupShown([&](QWidget* popup) {
        for (QAction* a : static_cast<QMenu*>(popup)->actions())
            items << a->text();
        popup->close();
    });
    QCoreApplication::sendEvent(page->w.preset, &release);
    EXPECT_EQ(items, (QStringList{"Store to Device (Ctrl+S)", "Rename Preset", "Recall Preset", "Delete Preset",
                                  "Save Preset As"}));
    EXPECT_EQ(spies->total(), 0);
}

TEST_F(tqPageFrameTest, BypassButtonsOpenTheirTables)
{
    answerModals({[this](QWidget* w) {
        // The dialog must be the table the page already owns, not a new one made for the click.
        EXPECT_EQ(w, page->inBypassTable());
        w->close();
    }});
    emit page->w.bypassIn->released();
    EXPECT_EQ(spies->total(), 0);
}

TEST_F(tqPageFrameTest, LanguagesSwitchBothWays)
{
    page->setChineseText();
    EXPECT_EQ(page->w.exportLabel->text(), QString::fromUtf8("导出预设"));
    EXPECT_EQ(page->w.renameLabel->text(), QString::fromUtf8("设备\n重命名"));
    EXPECT_EQ(page->w.lockLabel->text(), QString::fromUtf8("输出解锁"));
    EXPECT_EQ(page->storeAction()->text(), QString::fromUtf8("保存当前预设到设备(Ctrl+S)"));
    EXPECT_EQ(page->renameAction()->text(), QString::fromUtf8("当前预设重命名"));
    page->setEnglishText();
    EXPECT_EQ(page->w.exportLabel->text(), "Export");
    EXPECT_EQ(page->w.inBypassLabel->text(), "IN\nBypass");
    EXPECT_EQ(page->w.lockLabel->text(), "unlock");
    EXPECT_EQ(page->storeAction()->text(), "Store to Device(Ctrl+S)");
    EXPECT_EQ(page->recallAction()->text(), "Recall Preset");
    // One hook call for each switch, in order. Exactly two entries also show that building the
    // page does not call the hook.
    EXPECT_EQ(page->pageTexts,
              (std::vector<BilingualText::Lang>{BilingualText::Lang::Chinese, BilingualText::Lang::English}));
}

} // namespace
