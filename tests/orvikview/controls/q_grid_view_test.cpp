// Member-to-group grid: the diagonal start, clicks, lookups, slots, refused numbers and pictures.
#include "orvikview/controls/ColorPalette.h"
#include "orvikview/controls/q_grid_view.h"
#include "tests/orvikview/GuiTestApp.h"
#include "tests/orvikview/ScreenshotFile.h"
#include "tests/orvikview/controls/ControlEvents.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using Members = std::set<int32_t>;

// A grid of n members painted once; 16 members in 340 x 340 give cells of 20 x 20.
struct Grid {
    // The steps depend on their order: the palette is filled before the paint that needs its
    // colours, and the paint comes last because the grid takes no clicks until it has been
    // painted.
    explicit Grid(int n = 16, QSize size = QSize(340, 340))
    {
        fillColorPalette(16); // the block views fill it at start-up
        g.setCount(n);
        g.resize(size);
        g.show();
        paint();
    }
    // grab() renders the widget into a pixmap at once, so a test gets a painted grid without
    // running the event loop.
    void paint() { (void)g.grab(); }
    QPointF centre(int row, int column) const { return g.cellRect(row, column).center(); }
    // Declared before g because members are built in this order, and a QWidget cannot be created
    // before the QApplication exists.
    QApplication& app = guiTestApp();
    q_grid_view g;
};

// Checks the mapping in both directions, since a move has to change the member's group and the
// group's members together. The loop ends at count(), so after setCount(3) it looks at three
// members.
void expectDiagonal(const q_grid_view& g, const char* why)
{
    for (int m = 1; m <= g.count(); ++m) {
        EXPECT_EQ(g.groupOf(m), m) << why << ", member " << m;
        EXPECT_EQ(g.membersOf(m), Members{m}) << why << ", group " << m;
    }
}

} // namespace

TEST(q_grid_view, StartsOnTheDiagonalInPaletteColours)
{
    Grid grid;
    EXPECT_EQ(grid.g.count(), 16);
    EXPECT_EQ(grid.g.prefix(), "IN");
    expectDiagonal(grid.g, "after construction");
    const QImage img = grid.g.grab().toImage();
    // Cells are 20 pixels wide, so (10, 10) is the middle of the corner cell. Its colour is the
    // reference for cells whose member is not in that row's group.
    const QColor clear = img.pixelColor(10, 10); // the empty corner cell shows what lies beneath
    for (int r = 1; r <= 16; ++r) {
        EXPECT_EQ(img.pixelColor(grid.centre(r, r).toPoint()), paletteColor(r - 1)) << "G" << r;
        // Picks a cell off the diagonal: column 1, except in row 1, where that is the member's own
        // cell and column 2 is used.
        const int other = r == 1 ? 2 : 1;
        EXPECT_EQ(img.pixelColor(grid.centre(r, other).toPoint()), clear) << "G" << r << " is clear elsewhere";
    }
    // The row comes first in the call, but x is taken from the column: 3 * 20 = 60 and 2 * 20 =
    // 40. Index 0 is the header in both directions.
    EXPECT_EQ(grid.g.cellRect(2, 3), QRectF(60, 40, 20, 20));
}

TEST(q_grid_view, ClicksMoveOneMemberAndReportOldAndNewGroups)
{
    struct Click {
        int row, column;
        int oldG;
        const char* why;
    };
    // The clicks run in order on one grid, so an old group depends on the rows before it: the
    // third expects 2 because the first moved member 3 into G2.
    const Click clicks[] = {
        {2, 3, 3, "member 3 from G3 into G2"},
        {2, 2, 2, "a member's own group: old equals new, still reported"},
        {4, 3, 2, "member 3 on from G2 into G4"},
        {16, 16, 16, "the last cell"},
    };
    Grid grid;
    QSignalSpy spy(&grid.g, &q_grid_view::sig_group_changed);
    for (const Click& c : clicks) {
        spy.clear();
        pressAt(grid.g, grid.centre(c.row, c.column));
        ASSERT_EQ(spy.count(), 1) << c.why;
        // The signal carries member, old group and new group, all counted from 1.
        EXPECT_EQ(spy.at(0), (QList<QVariant>{c.column, c.oldG, c.row})) << c.why;
        EXPECT_EQ(grid.g.groupOf(c.column), c.row) << c.why;
        // The old group must have lost the member, unless the click was in the member's own group.
        EXPECT_EQ(grid.g.membersOf(c.oldG).count(c.column), c.oldG == c.row ? 1u : 0u) << c.why;
    }
    EXPECT_EQ(grid.g.membersOf(4), (Members{3, 4}));
    EXPECT_EQ(grid.g.membersOf(3), Members{});
    EXPECT_EQ(grid.g.groupOf(2), 2);

    // Headers are not cells.
    spy.clear();
    // (30, 10) is in the heading of column 1 and (10, 30) in that of row 1. The points at 335 are
    // in the last headings, which span 320 to 340.
    for (QPointF at :
         {grid.centre(0, 0) + QPointF(10, 10), QPointF(30, 10), QPointF(10, 30), QPointF(335, 5), QPointF(5, 335)})
        pressAt(grid.g, at);
    EXPECT_EQ(spy.count(), 0);
}

TEST(q_grid_view, NothingIsHitBeforeTheFirstPaint)
{
    guiTestApp();
    q_grid_view g;
    g.resize(340, 340);
    QSignalSpy spy(&g, &q_grid_view::sig_group_changed);
    // In a painted grid of 16 this point is row 2, column 3, so a press that counted would move
    // member 3 into G2.
    pressAt(g, QPointF(70, 50));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(g.groupOf(3), 3);
}

TEST(q_grid_view, SlotsMoveAndResetWithoutSignals)
{
    Grid grid;
    QSignalSpy spy(&grid.g, &q_grid_view::sig_group_changed);
    grid.g.slot_group_changed(1, {2, 3});
    EXPECT_EQ(grid.g.membersOf(1), (Members{1, 2, 3}));
    EXPECT_EQ(grid.g.groupOf(2), 1);
    EXPECT_EQ(grid.g.groupOf(3), 1);
    EXPECT_TRUE(grid.g.membersOf(2).empty());
    // A group may lose the member of its own number: member 1 goes to G4 and G1 keeps 2 and 3.
    grid.g.slot_group_changed(4, {1, 5});
    EXPECT_EQ(grid.g.groupOf(5), 4);
    EXPECT_EQ(grid.g.membersOf(4), (Members{1, 4, 5}));
    EXPECT_EQ(grid.g.membersOf(1), (Members{2, 3}));
    // Moves member 9 into G7. Its single signal also shows that the spy is connected, so the
    // silence of the slots means something.
    pressAt(grid.g, grid.centre(7, 9));
    grid.g.slot_reset();
    EXPECT_EQ(spy.count(), 1); // the click only
    expectDiagonal(grid.g, "after slot_reset");
}

TEST(q_grid_view, RefusesNumbersOutsideTheGrid)
{
    Grid grid;
    LogRecorder log;
    grid.g.setCount(-1);
    EXPECT_EQ(grid.g.count(), 16);
    EXPECT_EQ(log.lines.size(), 1);

    struct Case {
        int32_t gid;
        Members members;
        int logs;
        Members g1;
        const char* why;
    };
    // A bad group refuses the whole call with one log line, while a bad member costs one line and
    // is skipped: {0, 2, 99} logs twice and still moves 2.
    const Case cases[] = {
        {0, {2}, 1, {1}, "group 0 does not exist"},
        {17, {2}, 1, {1}, "past the last group"},
        {1, {0, 2, 99}, 2, {1, 2}, "members 0 and 99 skipped, 2 moved"},
        {1, {-5}, 1, {1}, "negative member"},
    };
    for (const Case& c : cases) {
        // The cases share one grid, so each starts from the diagonal, and the log is cleared after
        // the reset to count the slot's own lines.
        grid.g.slot_reset();
        log.lines.clear();
        grid.g.slot_group_changed(c.gid, c.members);
        EXPECT_EQ(log.lines.size(), c.logs) << c.why;
        EXPECT_EQ(grid.g.membersOf(1), c.g1) << c.why;
        EXPECT_EQ(grid.g.membersOf(c.gid).count(99), 0u) << c.why;
        EXPECT_EQ(grid.g.count(), 16) << c.why;
    }

    // A smaller count drops the units beyond it from every lookup.
    grid.g.slot_group_changed(2, {12, 14});
    grid.g.setCount(3);
    // An unknown member gives -1, an unknown group an empty set.
    EXPECT_EQ(grid.g.groupOf(12), -1);
    EXPECT_TRUE(grid.g.membersOf(2).count(12) == 0 && grid.g.membersOf(12).empty());
    expectDiagonal(grid.g, "after shrinking");
    log.lines.clear();
    // Group 10 was valid until the count fell to 3. It is now refused and member 1 stays where it
    // was.
    grid.g.slot_group_changed(10, {1});
    EXPECT_EQ(log.lines.size(), 1);
    EXPECT_EQ(grid.g.groupOf(1), 1);

    // No members at all: a corner cell only, nothing to click, no division by zero.
    grid.g.setCount(0);
    grid.paint();
    EXPECT_TRUE(grid.g.membersOf(1).empty());
}

TEST(q_grid_view, ThreeUnitsInTheLineArrayDialog)
{
    // Three units and a header make four columns and four rows, so a cell is 400 / 4 = 100 wide
    // and 200 / 4 = 50 high.
    Grid grid(3, QSize(400, 200));
    grid.g.setPrefix("Unit ");
    grid.g.setBackgroundColor(QColor(20, 20, 20));
    grid.g.setPenColor(Qt::lightGray);
    grid.paint();
    EXPECT_EQ(grid.g.cellRect(1, 1), QRectF(100, 50, 100, 50));
    EXPECT_EQ(grid.g.cellRect(3, 3), QRectF(300, 150, 100, 50));
    QSignalSpy spy(&grid.g, &q_grid_view::sig_group_changed);
    pressAt(grid.g, QPointF(250, 175)); // row 3, column 2
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0), (QList<QVariant>{2, 2, 3}));
    saveScreenshot(grid.g.grab().toImage(), "grid_units_3");
}

TEST(q_grid_view, Picture16)
{
    Grid grid(16, QSize(680, 520));
    grid.g.setBackgroundColor(QColor(20, 20, 20));
    grid.g.setPenColor(Qt::lightGray);
    grid.g.slot_group_changed(1, {2, 3, 4});
    grid.g.slot_group_changed(5, {6, 7});
    grid.paint();
    pressAt(grid.g, grid.centre(9, 12));
    saveScreenshot(grid.g.grab().toImage(), "grid_16");
}
