// Device-type tree (pairs, drags, refused drops, the drag bytes) and the project tree's LED.
#include "orvikview/project/GuiKey.h"
#include "orvikview/project/LedDelegate.h"
#include "orvikview/project/machTreeWidget.h"
#include "tests/orvikview/GuiTestApp.h"

#include <QCoreApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QStandardItemModel>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// Takes the drag instead of running the platform's nested loop.
class RecordingTree : public machTreeWidget
{
public:
    // Opens the protected startDrag() to the tests, so the tree's own choice of what may be
    // dragged is exercised without mouse events.
    void beginDrag() { startDrag(Qt::MoveAction | Qt::CopyAction); }
    std::vector<QByteArray> drags;

protected:
    // The mime data belongs to the drag, so its bytes are copied out before the drag is deleted.
    // The deletion is done here because the drag is never executed.
    void execDrag(QDrag* drag) override
    {
        drags.push_back(drag->mimeData()->data("text/plain"));
        delete drag;
    }
};

// Returns null when the family is absent, which the tests use to see that a family has gone.
QTreeWidgetItem* typeItem(machTreeWidget& tree, const QString& ty1)
{
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        if (tree.topLevelItem(i)->text(0) == ty1)
            return tree.topLevelItem(i);
    return nullptr;
}

// An absent family and one without models both give an empty list. Use typeItem() where the
// difference matters.
QStringList modelsOf(machTreeWidget& tree, const QString& ty1)
{
    QStringList out;
    if (QTreeWidgetItem* t = typeItem(tree, ty1))
        for (int i = 0; i < t->childCount(); ++i)
            out << t->child(i)->text(0);
    return out;
}

TEST(machTreeWidget, ConstructedForDragsOut)
{
    guiTestApp();
    machTreeWidget tree;
    EXPECT_EQ(tree.objectName(), "machTreeWidget");
    EXPECT_TRUE(tree.isHeaderHidden());
    EXPECT_TRUE(tree.dragEnabled());
    // Drops are enabled although none is taken, because a widget that does not accept drops would
    // not get the drag events tested further down.
    EXPECT_TRUE(tree.acceptDrops());
    EXPECT_TRUE(tree.showDropIndicator());
    EXPECT_EQ(tree.editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST(machTreeWidget, PairsAddAndRemove)
{
    guiTestApp();
    machTreeWidget tree;
    tree.addTypePair("Speaker", "M1");
    // Adding the same pair again must change nothing: one family with one model.
    tree.addTypePair("Speaker", "M1");
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    EXPECT_EQ(modelsOf(tree, "Speaker"), QStringList{"M1"});

    // The same model under another family is a pair of its own.
    tree.addTypePair("A", "M2");
    tree.addTypePair("B", "M2");
    tree.addTypePair("A", "M2");
    EXPECT_EQ(tree.topLevelItemCount(), 3);
    EXPECT_EQ(modelsOf(tree, "A"), QStringList{"M2"});
    EXPECT_EQ(modelsOf(tree, "B"), QStringList{"M2"});
    // hasModel() looks in all families, while hasTypePair() needs both words to match: M2 is
    // known, but not under Speaker.
    EXPECT_TRUE(tree.hasModel("M2"));
    EXPECT_TRUE(tree.hasTypePair("B", "M2"));
    EXPECT_FALSE(tree.hasTypePair("Speaker", "M2"));

    // Removing an unknown model from a known family, or a known model from an unknown family, has
    // no effect.
    tree.removeTypePair("A", "Missing");
    tree.removeTypePair("Nobody", "M2");
    EXPECT_EQ(tree.topLevelItemCount(), 3);
    tree.removeTypePair("A", "M2");
    // M2 was the only model under A, so the family row goes with it. The same model under B is
    // untouched.
    EXPECT_EQ(typeItem(tree, "A"), nullptr);
    EXPECT_EQ(modelsOf(tree, "B"), QStringList{"M2"});
    tree.addTypePair("A", "M2"); // the family comes back with a fresh item
    EXPECT_EQ(modelsOf(tree, "A"), QStringList{"M2"});
}

TEST(machTreeWidget, ItemsCarryTheirDataAndLook)
{
    guiTestApp();
    machTreeWidget tree;
    tree.addTypePair("Speaker", "TQ61W");
    QTreeWidgetItem* type = typeItem(tree, "Speaker");
    ASSERT_NE(type, nullptr);
    EXPECT_TRUE(type->isExpanded());
    // Role 257 is Qt::UserRole + 1. Under it a family row stores a plain string and a model row a
    // mtypePair, so a reader has to know which kind of row it has.
    EXPECT_EQ(type->data(0, 257).userType(), QMetaType::QString);
    EXPECT_EQ(type->data(0, 257).toString(), "Speaker");
    EXPECT_FALSE(type->icon(0).isNull()) << "devicelist.png missing from the resources";
    EXPECT_EQ(type->foreground(0).color(), QColor(198, 202, 207, 255));
    EXPECT_EQ(type->foreground(0).style(), Qt::SolidPattern);
    QTreeWidgetItem* model = type->child(0);
    // value() gives a default pair when the stored type differs, so a wrong type shows up as wrong
    // words below.
    const auto pair = model->data(0, 257).value<GuiKey::mtypePair>();
    EXPECT_EQ(pair.ty1, "Speaker");
    EXPECT_EQ(pair.ty2, "TQ61W");
    EXPECT_TRUE(model->icon(0).isNull());
    EXPECT_EQ(model->foreground(0).color(), QColor(198, 202, 207));
    // A lookup by name gives 0 for a type that is not registered, so this also checks the exact
    // spelling of the registered names.
    EXPECT_EQ(QMetaType::type("GuiKey::mtypePair"), qMetaTypeId<GuiKey::mtypePair>());
    EXPECT_EQ(QMetaType::type("GuiKey::treeNodeData"), qMetaTypeId<GuiKey::treeNodeData>());
    EXPECT_EQ(QMetaType::type("GuiKey::xitemData"), qMetaTypeId<GuiKey::xitemData>());
}

TEST(machTreeWidget, OnlyModelItemsAreDraggedWithTheirTwoStrings)
{
    guiTestApp();
    RecordingTree tree;
    tree.addTypePair("Speaker", "TQ61W");
    // Neither this call nor the one with a family row selected may reach execDrag(), so the list
    // is still empty after both.
    tree.beginDrag(); // no current item
    tree.setCurrentItem(typeItem(tree, "Speaker"));
    tree.beginDrag();
    EXPECT_TRUE(tree.drags.empty());

    tree.setCurrentItem(typeItem(tree, "Speaker")->child(0));
    tree.beginDrag();
    ASSERT_EQ(tree.drags.size(), 1u);
    // Qt 5.12 stream: a 32-bit byte count, then UTF-16 big-endian, for each string.
    const QByteArray want = QByteArray::fromHex("0000000e"
                                                "0053007000650061006b00650072"
                                                "0000000a"
                                                "00540051003600310057");
    // The counts are in bytes, two for each UTF-16 unit: "Speaker" has 7 letters and gives 14, hex
    // 0e, and "TQ61W" has 5 and gives 10, hex 0a. Comparing as hex keeps a failure readable.
    EXPECT_EQ(tree.drags[0].toHex(), want.toHex());
    EXPECT_EQ(GuiKey::encodeTypePair({"Speaker", "TQ61W"}), want);
    const GuiKey::mtypePair back = GuiKey::decodeTypePair(want);
    EXPECT_EQ(back.ty1, "Speaker");
    EXPECT_EQ(back.ty2, "TQ61W");
}

TEST(machTreeWidget, TypePairBytesDecodeSafely)
{
    // A null string is written as a count of all ones with no characters after it, whereas an
    // empty one has a count of 0.
    EXPECT_EQ(GuiKey::encodeTypePair({QString(), "M"}).left(4).toHex(), "ffffffff") << "null string";
    struct Case {
        const char* why;
        QByteArray bytes;
        QString ty1, ty2;
    };
    // Decoding keeps what was complete before the damage. Bytes that end after "A" still give ty1,
    // while a first count of 14 with only 2 bytes behind it gives two empty words. An odd count
    // cannot be UTF-16, and a huge one must not be believed before the data is there.
    const std::vector<Case> cases = {
        {"empty", {}, {}, {}},
        {"cut inside the first string", QByteArray::fromHex("0000000e00530070"), {}, {}},
        {"first string only", QByteArray::fromHex("000000020041"), "A", {}},
        {"count far past the end", QByteArray::fromHex("7ffffffe0041"), {}, {}},
        {"odd byte count", QByteArray::fromHex("00000003004142"), {}, {}},
    };
    for (const auto& c : cases) {
        const GuiKey::mtypePair p = GuiKey::decodeTypePair(c.bytes);
        // QString compares null and empty as equal, so these checks do not tell one from the
        // other.
        EXPECT_EQ(p.ty1, c.ty1) << c.why;
        EXPECT_EQ(p.ty2, c.ty2) << c.why;
    }
}

TEST(machTreeWidget, EveryDropFixtureHasTheVerdictOfItsName)
{
    // The same files seed the drop payload's fuzz target.
    const std::map<std::string, std::pair<QString, QString>> words = {
        {"ok_speaker_tq61w.bin", {"Speaker", "TQ61W"}},
        {"ok_digital_processor_ln57.bin", {"Digital Processor", "LN57"}},
        {"ok_sigma_model.bin",
         {"Digital Processor", QString::fromUtf8("LN\xCE\xA3"
                                                 "93")}},
        {"ok_empty_words.bin", {"", ""}},
        {"ok_null_words.bin", {QString(), QString()}},
    };
    // Counted so that an empty folder fails the test instead of passing without a single check.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(VELMORA_SOURCE_DIR "/tests/data/drop")) {
        const std::string name = entry.path().filename().string();
        QFile file(QString::fromStdString(entry.path().string()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        const QByteArray bytes = file.readAll();
        ++files;
        // Start values that no fixture contains, so a refused read that still wrote to the pair
        // would be noticed.
        GuiKey::mtypePair pair{"untouched", "untouched"};
        const bool read = GuiKey::readTypePair(bytes, pair);
        // rfind() with position 0 can match only at the start of the name, which makes it a prefix
        // test.
        if (name.rfind("ok_", 0) == 0) {
            ASSERT_TRUE(read) << name;
            // Stops before at(), which would throw for a file that has no entry in the table. A
            // new "ok_" fixture therefore needs its expected words added above.
            ASSERT_EQ(words.count(name), 1u) << name;
            EXPECT_EQ(pair.ty1, words.at(name).first) << name;
            EXPECT_EQ(pair.ty2, words.at(name).second) << name;
            // Needed beside the comparisons above because a null and an empty string compare
            // equal. The two are encoded differently, so the byte check below depends on the
            // distinction too.
            EXPECT_EQ(pair.ty1.isNull(), words.at(name).first.isNull()) << name;
            EXPECT_EQ(GuiKey::encodeTypePair(pair), bytes) << name << ": writes back the same bytes";
        } else if (name.rfind("bad_", 0) == 0) {
            EXPECT_FALSE(read) << name;
            EXPECT_EQ(pair.ty1, "untouched") << name;
        } else {
            // A file whose name starts with neither prefix is an error, so a misnamed fixture
            // cannot be skipped unnoticed.
            ADD_FAILURE() << "fixture without a verdict prefix: " << name;
        }
    }
    EXPECT_GT(files, 0);
}

TEST(machTreeWidget, DragsInAreShownButNothingIsDropped)
{
    guiTestApp();
    machTreeWidget tree;
    tree.addTypePair("Speaker", "TQ61W");
    tree.resize(200, 200);
    QMimeData plain;
    // A well-formed pair, so the refused drop below cannot be put down to unreadable bytes. Had it
    // been taken, the model X would appear under Speaker.
    plain.setData("text/plain", GuiKey::encodeTypePair({"Speaker", "X"}));
    QMimeData other;
    other.setData("application/x-other", "x");

    QDragEnterEvent enterPlain(QPoint(10, 10), Qt::MoveAction, &plain, Qt::LeftButton, Qt::NoModifier);
    // Each event starts with the opposite of the expected answer, so a tree that ignored the event
    // altogether would fail.
    enterPlain.setAccepted(false);
    // Item views receive drag events through their viewport, so that is where they are sent.
    QCoreApplication::sendEvent(tree.viewport(), &enterPlain);
    EXPECT_TRUE(enterPlain.isAccepted());
    QDragEnterEvent enterOther(QPoint(10, 10), Qt::MoveAction, &other, Qt::LeftButton, Qt::NoModifier);
    enterOther.setAccepted(true);
    QCoreApplication::sendEvent(tree.viewport(), &enterOther);
    EXPECT_FALSE(enterOther.isAccepted());

    QDragMoveEvent move(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &plain, Qt::LeftButton, Qt::NoModifier);
    move.setAccepted(false);
    QCoreApplication::sendEvent(tree.viewport(), &move);
    EXPECT_TRUE(move.isAccepted());
    // Both actions are offered and copying is listed first, yet the tree settles on moving.
    EXPECT_EQ(move.dropAction(), Qt::MoveAction);

    QDropEvent drop(QPointF(10, 10), Qt::MoveAction, &plain, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(true);
    QCoreApplication::sendEvent(tree.viewport(), &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_EQ(tree.topLevelItemCount(), 1);
    EXPECT_EQ(modelsOf(tree, "Speaker"), QStringList{"TQ61W"});
}

// --- LedDelegate ---

QColor blendWhite(const QColor& c, double a)
{
    return QColor::fromRgbF(c.redF() * (1 - a) + a, c.greenF() * (1 - a) + a, c.blueF() * (1 - a) + a);
}

// Straight-line distance between two colours in 0 to 255 channels. Alpha is left out.
double distance(const QColor& a, const QColor& b)
{
    return std::hypot(a.red() - b.red(), a.green() - b.green(), a.blue() - b.blue());
}

// Paints a single row without a view. Invalid data is not stored at all, which gives the delegate
// an index with nothing under role 257.
QImage paintRow(LedDelegate& led, const QVariant& data, const QRect& row)
{
    QStandardItemModel model(1, 1);
    if (data.isValid())
        model.setData(model.index(0, 0), data, 257);
    // The image is larger than the row, so an LED drawn beyond its right or lower edge would show
    // up. A row of 200 by 20 has right() 199 and bottom() 19 and gives 239 by 29.
    QImage img(row.right() + 40, row.bottom() + 10, QImage::Format_ARGB32_Premultiplied);
    // Starts fully transparent, so any pixel with alpha was painted by the delegate.
    img.fill(Qt::transparent);
    QPainter p(&img);
    QStyleOptionViewItem option;
    option.rect = row;
    led.paint(&p, option, model.index(0, 0));
    p.end();
    return img;
}

// Grows a rectangle over each pixel that is not fully transparent, faint edge pixels included.
// With nothing painted it stays null, which the tests below read as no LED.
QRect paintedBounds(const QImage& img)
{
    QRect r;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) != 0)
                r = r.united(QRect(x, y, 1, 1));
    return r;
}

TEST(LedDelegate, ColourPerStateAndPhaseAtTheRowEnd)
{
    guiTestApp();
    LedDelegate led;
    EXPECT_FALSE(led.blinkPhase());
    const QRect row(0, 0, 200, 20);
    const QRect want = LedDelegate::ledRect(row);
    // For this row right() is 199, so the LED starts at x 179. A height of 12 centred in 20 leaves
    // (20 - 12) / 2 = 4 above it.
    EXPECT_EQ(want, QRect(row.right() - 20, 4, 12, 12)) << "4 below the top of a 20-high row";

    const std::vector<QColor> palette = {Qt::red,   Qt::darkRed,   Qt::yellow, Qt::darkYellow,
                                         Qt::green, Qt::darkGreen, Qt::gray};
    auto header = kyv::dev_headers::create();
    for (int stat = 0; stat <= 3; ++stat) {
        for (const bool bright : {true, false}) {
            // The header is shared with the data passed to the delegate, so changing its state
            // here is enough for the next picture.
            header->stat = static_cast<uint8_t>(stat);
            led.setBlinkPhase(bright);
            const QImage img = paintRow(led, QVariant::fromValue(GuiKey::treeNodeData{nullptr, header}), row);
            const QRect drawn = paintedBounds(img);
            // One pixel of slack on each side allows for smoothed edges. The width check below
            // catches an LED that is inside the area but too small.
            EXPECT_TRUE(want.adjusted(-1, -1, 1, 1).contains(drawn))
                << stat << " drawn at " << drawn.x() << "," << drawn.y();
            EXPECT_GE(drawn.width(), 11);
            // The centre shows the state colour under the white highlight.
            const QColor centre = img.pixelColor(want.center());
            const QColor expected = LedDelegate::ledColor(header->stat, bright);
            const QColor* nearest = &palette[0];
            // The highlight changes the centre pixel, so it cannot equal a state colour exactly.
            // Each candidate is put under the same white layer and the closest wins, which
            // tolerates small differences in painting.
            for (const QColor& c : palette)
                if (distance(centre, blendWhite(c, 0.55)) < distance(centre, blendWhite(*nearest, 0.55)))
                    nearest = &c;
            EXPECT_EQ(*nearest, expected) << "stat " << stat << (bright ? " bright" : " dark");
        }
    }
    // State 3 looks the same in both phases, so it does not blink. A state outside the known ones,
    // such as 200, is gray as well.
    EXPECT_EQ(LedDelegate::ledColor(3, true), LedDelegate::ledColor(3, false));
    EXPECT_EQ(LedDelegate::ledColor(200, true), QColor(Qt::gray));
    EXPECT_EQ(LedDelegate::ledColor(0, true), QColor(Qt::red));
    EXPECT_EQ(LedDelegate::ledColor(2, false), QColor(Qt::darkGreen));
}

// Covers three ways a row can lack a device: no data at all, a record whose header is not set, and
// data of another type. The delegate has to get through each without painting a pixel.
TEST(LedDelegate, RowsWithoutADeviceGetNoLed)
{
    guiTestApp();
    LedDelegate led;
    const QRect row(0, 0, 200, 20);
    EXPECT_TRUE(paintedBounds(paintRow(led, QVariant(), row)).isNull()) << "project or type row";
    EXPECT_TRUE(paintedBounds(paintRow(led, QVariant::fromValue(GuiKey::treeNodeData{}), row)).isNull())
        << "record without a header";
    EXPECT_TRUE(paintedBounds(paintRow(led, QVariant(QString("Speaker")), row)).isNull()) << "other data";
}

} // namespace
