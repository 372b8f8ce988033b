// Channel group table: the diagonal start, clicks, the slot, the count, headers, the palette.
#include "orvikview/controls/q_group_table.h"
#include "tests/orvikview/GuiTestApp.h"
#include "tests/orvikview/ScreenshotFile.h"
#include "tests/orvikview/controls/ControlEvents.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using Channels = std::set<int>;

// A table inside a parent at (1, 1), as the group dialog places it; painted twice, since it
// resizes itself inside its paint.
struct Table {
    // The count is set before the first paint, because the hit areas that centre() reads are made
    // for the channels that are drawn.
    explicit Table(int n = 8)
    {
        parent.resize(450, 240);
        t.move(1, 1);
        t.resize(448, 238);
        t.setCount(n);
        parent.show();
        paint();
    }
    void paint()
    {
        (void)t.grab();
        (void)t.grab();
    }
    // Centre of the cell of group g (row) and channel c (column), both from 1, in table pixels.
    QPointF centre(int g, int c) const
    {
        // Searches the hit areas of the last paint, so the answer follows the table's own drawing
        // rather than a second calculation of the layout.
        for (const q_group_table::Hit& h : t.hits())
            if (h.group == g && h.channel == c)
                return h.rect.center();
        // A cell that is not drawn gives a point outside the widget, where a press cannot hit a
        // cell by accident.
        return QPointF(-100, -100);
    }
    QApplication& app = guiTestApp();
    QWidget parent;
    // Declared after parent so that it is destroyed first and leaves the parent's child list. In
    // the other order the parent would try to delete a child that is not on the heap.
    q_group_table t{&parent};
};

void expectDiagonal(const q_group_table& t, const char* why)
{
    // Runs to kMaxCount and not to count(), because the table keeps the groups of channels that
    // are not drawn.
    for (int i = 1; i <= q_group_table::kMaxCount; ++i) {
        EXPECT_EQ(t.membersOf(i), Channels{i}) << why << ", G" << i;
        EXPECT_EQ(t.sameGroupMembers(i), Channels{i}) << why << ", channel " << i;
    }
}

} // namespace

TEST(q_group_table, PaletteSizesAndTheDiagonalStart)
{
    Table table;
    const QMap<int, QColor> nine = {{1, QColor(255, 0, 0)},    {2, QColor(95, 241, 241)}, {3, QColor(217, 38, 176)},
                                    {4, QColor(227, 149, 17)}, {5, QColor(165, 7, 233)},  {6, QColor(128, 128, 0)},
                                    {7, QColor(0, 128, 255)},  {8, QColor(214, 92, 12)},  {9, QColor(160, 65, 77)}};
    EXPECT_EQ(groupPalette, nine);
    (void)groupPalette.value(12);
    (void)groupColor(40);
    // QMap::value() returns a default for a missing key, whereas operator[] on a map that can be
    // changed would insert one. A tenth entry here would mean that a lookup had altered the shared
    // palette.
    EXPECT_EQ(groupPalette.size(), 9) << "reading never adds an entry";

    // Ids above 9 get fixed colours, all 32 distinct; ids outside 1..32 none.
    QSet<QRgb> seen;
    // Equal colours collapse in the set, so a size of 32 after the loop proves that no two groups
    // share one.
    for (int g = 1; g <= 32; ++g) {
        ASSERT_TRUE(groupColor(g).isValid()) << g;
        seen.insert(groupColor(g).rgb());
    }
    EXPECT_EQ(seen.size(), 32);
    EXPECT_EQ(groupColor(10), groupColor(10));
    EXPECT_FALSE(groupColor(0).isValid());
    EXPECT_FALSE(groupColor(33).isValid());

    EXPECT_EQ(table.t.cellWidth(), 45);
    EXPECT_EQ(table.t.cellHeight(), 22);
    // 33 is the header plus 32 channels, although the count is 8. The table is therefore larger
    // than its parent, which clips it.
    EXPECT_EQ(table.t.size(), QSize(33 * 45, 33 * 22)) << "fixed to the most channels after painting";
    expectDiagonal(table.t, "after construction");

    const QImage img = table.t.grab().toImage();
    for (int g = 1; g <= 8; ++g) {
        EXPECT_EQ(img.pixelColor(table.centre(g, g).toPoint()), groupColor(g)) << "G" << g;
        // g % 8 + 1 is the next channel, wrapping from 8 to 1, so the cell tested is drawn but
        // belongs to another group and has the plain grey.
        EXPECT_EQ(img.pixelColor(table.centre(g, g % 8 + 1).toPoint()), QColor(60, 60, 60)) << "G" << g;
    }
    // Drawn offset by the table's place in its parent: column 1 of G1 starts at (1 + 45, 1 + 22).
    EXPECT_EQ(table.centre(1, 1), QPointF(1 + 45 + 22.5, 1 + 22 + 11));
}

TEST(q_group_table, ClicksMoveChannelsAndReportFromZero)
{
    Table table;
    QSignalSpy spy(&table.t, &q_group_table::sig_group_changed);
    pressAt(table.t, table.centre(1, 2));
    ASSERT_EQ(spy.count(), 1);
    // Cells are found by numbers from 1 but the signal counts from 0: channel 2 and old group G2
    // both become 1, and the new group G1 becomes 0.
    EXPECT_EQ(spy.at(0), (QList<QVariant>{1, 1, 0})) << "channel 2 from G2 into G1, counted from 0";
    EXPECT_EQ(table.t.membersOf(1), (Channels{1, 2}));
    // sameGroupMembers() takes a channel and returns its whole group, the channel itself included.
    EXPECT_EQ(table.t.sameGroupMembers(2), (Channels{1, 2}));
    EXPECT_TRUE(table.t.membersOf(2).empty());
    table.paint();
    const QImage img = table.t.grab().toImage();
    EXPECT_EQ(img.pixelColor(table.centre(1, 2).toPoint()), groupColor(1));
    EXPECT_EQ(img.pixelColor(table.centre(2, 2).toPoint()), QColor(60, 60, 60));

    spy.clear();
    // A click on a channel's own group is not reported here, whereas q_grid_view does report it
    // with the old group equal to the new.
    pressAt(table.t, table.centre(1, 2)); // already coloured
    pressAt(table.t, table.centre(5, 5));
    pressAt(table.t, QPointF(5, 5)); // the empty corner
    EXPECT_EQ(spy.count(), 0);
}

TEST(q_group_table, SlotMovesChannelsSilentlyAndResetRestores)
{
    Table table;
    QSignalSpy spy(&table.t, &q_group_table::sig_group_changed);
    // The slot counts from 0 like the signal, while the lookups count from 1: group 2 is G3, and
    // channels 0 and 1 are 1 and 2.
    table.t.slot_group_changed(2, {0, 1});
    EXPECT_EQ(table.t.membersOf(3), (Channels{1, 2, 3}));
    EXPECT_EQ(table.t.sameGroupMembers(1), (Channels{1, 2, 3}));
    EXPECT_TRUE(table.t.membersOf(1).empty());
    EXPECT_TRUE(table.t.sameGroupMembers(40).empty()) << "a channel the table does not hold";
    EXPECT_TRUE(table.t.membersOf(40).empty());
    // 0 means no group, which is free for this use because groups are counted from 1 in the
    // lookups.
    EXPECT_EQ(table.t.groupOf(40), 0);
    table.t.slot_reset();
    EXPECT_EQ(spy.count(), 0);
    expectDiagonal(table.t, "after slot_reset");
}

TEST(q_group_table, CountLimitsWhatIsDrawnAndClickedButTheMapsKeepAll)
{
    Table table(4);
    // Four groups by four channels give 16 cells; headers have no hit area.
    EXPECT_EQ(table.t.hits().size(), 16u);
    for (const q_group_table::Hit& h : table.t.hits()) {
        EXPECT_LE(h.group, 4);
        EXPECT_LE(h.channel, 4);
    }
    QSignalSpy spy(&table.t, &q_group_table::sig_group_changed);
    // One cell width, 45, to the right of the last drawn cell. The second press is one cell
    // height, 22, below it, where G5 would be.
    const QPointF outside = table.centre(4, 4) + QPointF(45, 0); // where channel 5 would be
    pressAt(table.t, outside);
    pressAt(table.t, table.centre(4, 4) + QPointF(0, 22));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(table.t.membersOf(32), Channels{32});
    table.t.slot_group_changed(0, {20});
    EXPECT_EQ(table.t.membersOf(1), (Channels{1, 21})) << "channel 20 from 0 is channel 21";

    // The count is read after the last of the three calls, so 32 is the state they end in, with
    // three log lines between them. A count of -5 then gives 0.
    LogRecorder log;
    for (int n : {-1, 33, 1000})
        table.t.setCount(n);
    EXPECT_EQ(table.t.count(), 32);
    EXPECT_EQ(log.lines.size(), 3);
    table.t.setCount(-5);
    EXPECT_EQ(table.t.count(), 0);
    // The hit areas change with a paint, so the table is painted before they are expected to be
    // empty.
    table.paint();
    EXPECT_TRUE(table.t.hits().empty());
}

TEST(q_group_table, RefusesGroupsAndChannelsOutsideTheTable)
{
    struct Case {
        int32_t gid;
        QSet<int32_t> members;
        int logs;
        Channels g1;
        const char* why;
    };
    // Numbers count from 0, so 31 is the last valid one and 32 would be the 33rd. In the third
    // case channel 1 is the table's channel 2, which is why G1 ends as {1, 2}.
    const Case cases[] = {
        {-1, {1}, 1, {1}, "negative group"},
        {32, {1}, 1, {1}, "group 33 does not exist"},
        {0, {-1, 1, 32}, 2, {1, 2}, "channels -1 and 32 skipped, channel 1 moved"},
        {31, {31}, 0, {1}, "the last group and channel are fine"},
    };
    for (const Case& c : cases) {
        Table table;
        // Created after the table, so that log lines from building and painting it are not
        // counted.
        LogRecorder log;
        table.t.slot_group_changed(c.gid, c.members);
        EXPECT_EQ(log.lines.size(), c.logs) << c.why;
        EXPECT_EQ(table.t.membersOf(1), c.g1) << c.why;
        // A refused number must not leave an entry behind under group 0 or 33.
        EXPECT_TRUE(table.t.membersOf(33).empty() && table.t.membersOf(0).empty()) << c.why;
        EXPECT_TRUE(table.t.sameGroupMembers(33).empty()) << c.why;
    }
}

TEST(q_group_table, HeadersAndPictures)
{
    struct Case {
        int column;
        bool in;
        const char* text;
    };
    // Inputs are lettered from A, so column 8 is INH, and outputs keep their number, which may
    // have two digits.
    const Case cases[] = {
        {1, true, "INA"}, {2, true, "INB"}, {8, true, "INH"}, {1, false, "OUT1"}, {12, false, "OUT12"}};
    for (const Case& c : cases)
        EXPECT_EQ(q_group_table::columnHeader(c.column, c.in), c.text);

    for (bool in : {true, false}) {
        Table table(8);
        table.t.setInMode(in);
        // Counted from 0, this puts channels 2 and 3 into G1; the next call puts 6, 7 and 8 into
        // G5.
        table.t.slot_group_changed(0, {1, 2});
        table.t.slot_group_changed(4, {5, 6, 7});
        // The dialog's frame clips the table to the channels shown.
        table.parent.setFixedSize(9 * 45 + 2, 9 * 22 + 2);
        table.parent.setStyleSheet("background-color: rgb(31, 31, 31);");
        (void)table.parent.grab();
        // This is the second grab of the parent. The table sets its own size while painting, so
        // the first grab lets the layout settle before the picture is taken.
        saveScreenshot(table.parent.grab().toImage(), in ? "group_table_in" : "group_table_out");
    }
}
