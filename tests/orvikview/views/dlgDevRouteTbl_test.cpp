// Route table: devices, header texts, expansion by corner, header and pair cell, linking with one
// sender channel per receiver channel, clamped counts and repaints.
#include "orvikview/views/dlgDevRouteTbl.h"
#include "tests/orvikview/GuiTestApp.h"
#include "tests/orvikview/controls/ControlEvents.h"

#include <QImage>
#include <QPaintEvent>
#include <QRegion>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

struct PaintCounter : QObject {
    int paints = 0;
    QRegion painted; // every region a paint event asked for
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            ++paints;
            painted += static_cast<QPaintEvent*>(e)->region();
        }
        return false;
    }
};

// The crossing cell of sender channel j and receiver channel i, as last laid out.
QRectF crossingRect(const dlgDevRouteTbl& t, const std::string& s, int j, const std::string& r, int i)
{
    for (const auto& [rect, x] : t.cells()) {
        if (x.sender == s && x.receiver == r && x.senderChannel == j && x.receiverChannel == i)
            return rect;
    }
    ADD_FAILURE() << "no crossing " << s << "/" << j << " x " << r << "/" << i;
    return {};
}

// A cell and the rim its outline's ink reaches.
QRegion inkOf(const QRectF& cell)
{
    return QRegion(cell.toAlignedRect().adjusted(-3, -3, 3, 3));
}

class DlgRouteTest : public ::testing::Test
{
protected:
    void SetUp() override { guiTestApp(); }

    void paint() { (void)tbl.grab(); }
    // The centre of the crossing of sender channel j and receiver channel i, as last painted.
    QPointF crossingAt(const std::string& s, int j, const std::string& r, int i)
    {
        for (const auto& [rect, x] : tbl.cells()) {
            if (x.sender == s && x.receiver == r && x.senderChannel == j && x.receiverChannel == i)
                return rect.center();
        }
        ADD_FAILURE() << "no crossing " << s << "/" << j << " x " << r << "/" << i;
        return {-1, -1};
    }
    void expandAll()
    {
        paint();
        if (!tbl.allExpanded())
            pressAt(tbl, QPointF(10, 100));
        paint();
    }

    // The application exists before the widget member is built.
    struct App {
        App() { guiTestApp(); }
    } m_app;
    dlgDevRouteTbl tbl;
};

TEST_F(DlgRouteTest, HeaderTextsOfSendersAndReceivers)
{
    dlgDevRouteTbl::device_info d;
    struct Case {
        const char* why;
        std::string name;
        bool expanded;
        QString receiver;
        QString sender;
    };
    const Case cases[] = {
        {"seven letters: three, three, one", "ABCDEFG", false, "+\nABC\nDEF\nG", "+  ABCDEFG"},
        {"expanded", "ABC", true, "-\nABC", "-  ABC"},
        {"CJK: by character, not by byte", "扬声器左一", false, QString::fromUtf8("+\n扬声器\n左一"),
         QString::fromUtf8("+  扬声器左一")},
        {"no name", "", false, "+\n", "+  Unknown AES67"},
    };
    for (const Case& c : cases) {
        d.name = c.name;
        d.expanded = c.expanded;
        EXPECT_EQ(dlgDevRouteTbl::receiverHeaderText(d), c.receiver) << c.why;
        EXPECT_EQ(dlgDevRouteTbl::senderHeaderText(d), c.sender) << c.why;
    }
}

TEST_F(DlgRouteTest, KnownIdsAreRenamedOnlyByANameAndKeepTheirFirstCount)
{
    EXPECT_EQ(tbl.windowTitle(), QStringLiteral("Device Route Table"));
    tbl.addReceiver("Speaker/TQ61W/1", "Left", 1);
    tbl.show();
    paint();
    QApplication::processEvents();
    PaintCounter counter;
    tbl.installEventFilter(&counter);

    tbl.addReceiver("Speaker/TQ61W/1", "", 4);
    QApplication::processEvents();
    EXPECT_EQ(tbl.receivers().at("Speaker/TQ61W/1")->name, "Left");
    EXPECT_EQ(counter.paints, 0);

    tbl.addReceiver("Speaker/TQ61W/1", "Left Top", 4);
    QApplication::processEvents();
    EXPECT_EQ(tbl.receivers().at("Speaker/TQ61W/1")->name, "Left Top");
    EXPECT_EQ(tbl.receivers().at("Speaker/TQ61W/1")->channelCount, 1);
    EXPECT_GE(counter.paints, 1);

    counter.paints = 0;
    tbl.addSender("s1", "Stream", 2); // a new entry waits for the next paint
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
    ASSERT_EQ(tbl.senders().count("s1"), 1u);
    EXPECT_FALSE(tbl.senders().at("s1")->expanded);
    EXPECT_FALSE(tbl.senders().at("s1")->open);
    tbl.removeEventFilter(&counter);
}

TEST_F(DlgRouteTest, AnnouncedCountsAreClampedWithALogLine)
{
    LogRecorder log;
    tbl.addSender("big", "Big", 2147483647);
    tbl.addSender("neg", "Neg", -5);
    tbl.addReceiver("r", "R", 64);
    EXPECT_EQ(tbl.senders().at("big")->channelCount, 64);
    EXPECT_EQ(tbl.senders().at("neg")->channelCount, 0);
    EXPECT_EQ(tbl.receivers().at("r")->channelCount, 64);
    EXPECT_EQ(log.lines.size(), 2);
    expandAll(); // paints within bounds
    EXPECT_EQ(tbl.cells().size(), 64u * 64u);
}

TEST_F(DlgRouteTest, TheCornerExpandsAndCollapsesEveryDevice)
{
    tbl.addSender("a", "A", 2);
    tbl.addSender("b", "B", 1);
    tbl.addReceiver("r", "R", 1);
    paint();
    EXPECT_TRUE(tbl.cells().empty());
    pressAt(tbl, QPointF(75, 140));
    EXPECT_TRUE(tbl.allExpanded());
    for (const auto* side : {&tbl.senders(), &tbl.receivers()}) {
        for (const auto& [id, d] : *side) {
            EXPECT_TRUE(d->expanded) << id;
            EXPECT_TRUE(d->open) << id;
        }
    }
    paint();
    EXPECT_EQ(tbl.cells().size(), 3u);

    pressAt(tbl, QPointF(75, 140));
    EXPECT_FALSE(tbl.allExpanded());
    for (const auto* side : {&tbl.senders(), &tbl.receivers()}) {
        for (const auto& [id, d] : *side)
            EXPECT_FALSE(d->expanded) << id;
    }
    paint();
    EXPECT_TRUE(tbl.cells().empty());
}

TEST_F(DlgRouteTest, HeadersAndPairCellsExpandTheirDevices)
{
    tbl.addSender("a", "A", 2);
    tbl.addReceiver("r", "R", 2);
    paint();
    // Receiver header at (150,0)-(185,150), sender header at (0,150)-(150,185).
    pressAt(tbl, QPointF(160, 60));
    EXPECT_TRUE(tbl.receivers().at("r")->expanded);
    paint();
    pressAt(tbl, QPointF(60, 160));
    EXPECT_TRUE(tbl.senders().at("a")->expanded);
    paint();
    EXPECT_TRUE(tbl.receivers().at("r")->open) << "both expanded marks both open";
    EXPECT_EQ(tbl.cells().size(), 4u);

    // The pair cell (150,150): open flips to false, so both collapse; again, both expand.
    pressAt(tbl, QPointF(167, 167));
    EXPECT_FALSE(tbl.receivers().at("r")->open);
    EXPECT_FALSE(tbl.receivers().at("r")->expanded);
    EXPECT_FALSE(tbl.senders().at("a")->expanded);
    paint();
    pressAt(tbl, QPointF(167, 167));
    EXPECT_TRUE(tbl.receivers().at("r")->expanded);
    EXPECT_TRUE(tbl.senders().at("a")->expanded);
}

TEST_F(DlgRouteTest, AnUnknownStreamIsDrawnButIgnoresClicks)
{
    tbl.addSender("s", "", 2);
    tbl.addReceiver("r", "R", 1);
    QSignalSpy changed(&tbl, &dlgDevRouteTbl::onsig_linkbox_changed);
    expandAll();
    ASSERT_EQ(tbl.cells().size(), 2u);
    pressAt(tbl, crossingAt("s", 1, "r", 0));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(tbl.isLinked("s", 1, "r", 0));
}

TEST_F(DlgRouteTest, AReceiverChannelTakesOneSenderChannelAtATime)
{
    tbl.addSender("a", "A", 2);
    tbl.addSender("b", "B", 1);
    tbl.addReceiver("r", "R", 1);
    tbl.setLink("a", "r", 0, 0, true);
    tbl.setLink("b", "r", 0, 0, true); // b stays collapsed below
    QSignalSpy changed(&tbl, &dlgDevRouteTbl::onsig_linkbox_changed);
    EXPECT_EQ(changed.count(), 0) << "setLink emits nothing";

    paint();
    pressAt(tbl, tbl.receivers().at("r")->headerRect.center());
    pressAt(tbl, tbl.senders().at("a")->headerRect.center());
    paint();
    ASSERT_FALSE(tbl.senders().at("b")->expanded);
    pressAt(tbl, crossingAt("a", 1, "r", 0));
    ASSERT_EQ(changed.count(), 1);
    const QList<QVariant> args = changed.at(0);
    EXPECT_EQ(args.at(0).value<std::string>(), "a");
    EXPECT_EQ(args.at(1).value<std::string>(), "r");
    EXPECT_EQ(args.at(2).toInt(), 1);
    EXPECT_EQ(args.at(3).toInt(), 0);
    EXPECT_TRUE(args.at(4).toBool());
    EXPECT_TRUE(tbl.isLinked("a", 1, "r", 0));
    EXPECT_FALSE(tbl.isLinked("a", 0, "r", 0));
    EXPECT_FALSE(tbl.isLinked("b", 0, "r", 0)) << "a collapsed sender loses its link too";

    // Unlinking clears only that link and says so.
    paint();
    pressAt(tbl, crossingAt("a", 1, "r", 0));
    ASSERT_EQ(changed.count(), 2);
    EXPECT_FALSE(changed.at(1).at(4).toBool());
    EXPECT_FALSE(tbl.isLinked("a", 1, "r", 0));
}

TEST_F(DlgRouteTest, MovesRepaintOnlyWhenTheCornerHoverChanges)
{
    tbl.addSender("a", "A", 2);
    tbl.addReceiver("r", "R", 1);
    tbl.show();
    paint();
    QApplication::processEvents();
    PaintCounter counter;
    tbl.installEventFilter(&counter);

    for (const QPointF at : {QPointF(300, 300), QPointF(301, 305), QPointF(160, 40), QPointF(500, 20)})
        moveTo(tbl, at, Qt::NoButton);
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);

    moveTo(tbl, QPointF(20, 20), Qt::NoButton);
    QApplication::processEvents();
    EXPECT_TRUE(tbl.cornerHovered());
    EXPECT_EQ(counter.paints, 1);
    moveTo(tbl, QPointF(30, 40), Qt::NoButton);
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 1);
    moveTo(tbl, QPointF(400, 40), Qt::NoButton);
    QApplication::processEvents();
    EXPECT_FALSE(tbl.cornerHovered());
    EXPECT_EQ(counter.paints, 2);
    tbl.removeEventFilter(&counter);
}

// A table filled alike for the picture comparisons: three streams, four speakers, some links.
void fillTable(dlgDevRouteTbl& t)
{
    t.resize(700, 520);
    for (int n = 0; n < 3; ++n)
        t.addSender("s" + std::to_string(n), n == 1 ? "" : "Stream " + std::to_string(n), 2 + n);
    for (int n = 0; n < 4; ++n)
        t.addReceiver("r" + std::to_string(n), "Speaker " + std::to_string(n), 1 + n % 2);
    t.setLink("s0", "r1", 1, 0, true);
    t.setLink("s2", "r3", 3, 1, true);
}

TEST_F(DlgRouteTest, ClicksAndHoverRepaintOnlyTheCellsTheyChangeAndLookAsAFullPaint)
{
    fillTable(tbl);
    tbl.show();
    expandAll();
    QApplication::processEvents();
    PaintCounter counter;
    tbl.installEventFilter(&counter);
    QSignalSpy changed(&tbl, &dlgDevRouteTbl::onsig_linkbox_changed);

    // Linking s0/0 to r1/0 takes that receiver channel from s0/1: both cells change, no other.
    const QRectF linked = crossingRect(tbl, "s0", 0, "r1", 0);
    const QRectF cleared = crossingRect(tbl, "s0", 1, "r1", 0);
    pressAt(tbl, linked.center());
    QApplication::processEvents();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_TRUE(tbl.isLinked("s0", 0, "r1", 0));
    EXPECT_FALSE(tbl.isLinked("s0", 1, "r1", 0));
    EXPECT_GE(counter.paints, 1);
    EXPECT_TRUE((counter.painted - (inkOf(linked) + inkOf(cleared))).isEmpty())
        << "painted " << counter.painted.boundingRect().width() << "x" << counter.painted.boundingRect().height();

    // A link reported for a shown crossing, then the corner's hover: each its own part alone.
    counter.painted = QRegion();
    tbl.setLink("s2", "r0", 0, 0, true);
    QApplication::processEvents();
    EXPECT_TRUE((counter.painted - inkOf(crossingRect(tbl, "s2", 0, "r0", 0))).isEmpty());
    counter.painted = QRegion();
    moveTo(tbl, QPointF(20, 20), Qt::NoButton);
    QApplication::processEvents();
    EXPECT_TRUE(tbl.cornerHovered());
    EXPECT_FALSE(counter.painted.isEmpty());
    EXPECT_FALSE(counter.painted.intersects(inkOf(crossingRect(tbl, "s0", 0, "r1", 0))));
    tbl.removeEventFilter(&counter);

    // The picture made piece by piece is the picture a fresh table paints in one go.
    dlgDevRouteTbl fresh;
    fillTable(fresh);
    fresh.setLink("s0", "r1", 0, 0, true);
    fresh.setLink("s0", "r1", 1, 0, false);
    fresh.setLink("s2", "r0", 0, 0, true);
    (void)fresh.grab();
    pressAt(fresh, fresh.cornerRect().center());
    moveTo(fresh, QPointF(20, 20), Qt::NoButton);
    const QImage made = tbl.grab().toImage();
    const QImage whole = fresh.grab().toImage();
    ASSERT_EQ(made.size(), whole.size());
    EXPECT_TRUE(made == whole) << "the pieces differ from a full paint";
}

TEST_F(DlgRouteTest, CellsOnTheScreenTakeClicksUntilTheNextPaintShowsNewDevices)
{
    fillTable(tbl);
    tbl.show();
    expandAll();
    QApplication::processEvents();
    const QPointF at = crossingRect(tbl, "s2", 2, "r3", 1).center();
    tbl.addSender("a-first", "New", 1); // sorts first: every row moves down at the next paint
    QSignalSpy changed(&tbl, &dlgDevRouteTbl::onsig_linkbox_changed);
    pressAt(tbl, at);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_TRUE(tbl.isLinked("s2", 2, "r3", 1));
    QApplication::processEvents();
    EXPECT_EQ(tbl.senders().at("a-first")->headerRect, QRectF(0, 150, 150, 35)) << "laid out by the repaint";
}

} // namespace
