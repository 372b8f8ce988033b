// Bypass table: cell layout, clicks (borders included), stored flags and queries that add nothing.
#include "orvikview/views/dlgBypassRouteTbl.h"
#include "tests/orvikview/GuiTestApp.h"
#include "tests/orvikview/controls/ControlEvents.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

class DlgBypassTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        guiTestApp();
        tbl.setChannelCount(2);
        tbl.setInput(false);
        tbl.setRows({{10, QStringLiteral("PEQ")}, {9, QStringLiteral("Delay")}});
        tbl.show();
    }
    void paint() { (void)tbl.grab(); }
    // The application exists before the widget member is built.
    struct App {
        App() { guiTestApp(); }
    } m_app;
    dlgBypassRouteTbl tbl;
};

TEST_F(DlgBypassTest, TwoChannelsAndTwoBlocksInAscendingId)
{
    EXPECT_EQ(tbl.windowTitle(), QStringLiteral("Bypass Table"));
    EXPECT_TRUE(tbl.hasMouseTracking());
    paint();
    ASSERT_EQ(tbl.cells().size(), 4u);
    // Map order is x first: Delay's column (id 9) left of PEQ's, channel 0 above channel 1.
    const std::vector<std::pair<QRectF, std::pair<int, int>>> expected = {
        {QRectF(85, 30, 85, 30), {0, 9}},
        {QRectF(85, 60, 85, 30), {1, 9}},
        {QRectF(170, 30, 85, 30), {0, 10}},
        {QRectF(170, 60, 85, 30), {1, 10}},
    };
    size_t i = 0;
    for (const auto& [r, key] : tbl.cells()) {
        EXPECT_EQ(r, expected[i].first) << i;
        EXPECT_EQ(key, expected[i].second) << i;
        ++i;
    }
}

TEST_F(DlgBypassTest, WindowFitsItsTableAsChannelsAndBlocksChange)
{
    // Two blocks and two channels: the header column and row plus four cells, no empty margin.
    EXPECT_EQ(tbl.size(), QSize(85 + 2 * 85, 3 * 30));
    tbl.setRows({{11, QStringLiteral("Compress")}, {12, QStringLiteral("Limit")}});
    EXPECT_EQ(tbl.size(), QSize(85 + 4 * 85, 3 * 30));
    tbl.setChannelCount(1);
    EXPECT_EQ(tbl.size(), tbl.tableSize());
    EXPECT_EQ(tbl.size(), QSize(425, 60));
    paint();
    for (const auto& cell : tbl.cells())
        EXPECT_TRUE(QRectF(tbl.rect()).contains(cell.first)) << cell.second.second;
}

TEST_F(DlgBypassTest, ClicksFlipOneCellAndBordersGoToTheLeftOrUpperCell)
{
    QSignalSpy changed(&tbl, &dlgBypassRouteTbl::onsig_bypass_changed);
    pressAt(tbl, QPointF(120, 40));
    EXPECT_EQ(changed.count(), 0) << "no cells before the first paint";

    paint();
    struct Case {
        const char* why;
        QPointF at;
        int channel;
        int block;
        bool flag;
    };
    const Case cases[] = {
        {"inside Delay of Out1", {120, 40}, 0, 9, true},
        {"again: back to active", {120, 40}, 0, 9, false},
        {"border between Delay and PEQ: the left cell", {170, 75}, 1, 9, true},
        {"border between Out1 and Out2 under PEQ: the upper cell", {200, 60}, 0, 10, true},
    };
    for (const Case& c : cases) {
        changed.clear();
        pressAt(tbl, c.at);
        ASSERT_EQ(changed.count(), 1) << c.why;
        EXPECT_EQ(changed.at(0).at(0).toInt(), c.channel) << c.why;
        EXPECT_EQ(changed.at(0).at(1).toInt(), c.block) << c.why;
        EXPECT_EQ(changed.at(0).at(2).toBool(), c.flag) << c.why;
        EXPECT_EQ(tbl.isBypassed(c.channel, c.block), c.flag) << c.why;
        paint();
    }
    changed.clear();
    pressAt(tbl, QPointF(40, 45));
    pressAt(tbl, QPointF(400, 200));
    EXPECT_EQ(changed.count(), 0) << "headers and empty space";
}

TEST_F(DlgBypassTest, QueriesAddNothingAndTheDeviceValueWins)
{
    EXPECT_FALSE(tbl.isBypassed(5, 99));
    EXPECT_FALSE(tbl.hasState(5, 99));
    paint();
    EXPECT_FALSE(tbl.isBypassed(5, 99));
    EXPECT_FALSE(tbl.hasState(5, 99));

    paint();
    pressAt(tbl, QPointF(120, 40));
    EXPECT_TRUE(tbl.isBypassed(0, 9));
    tbl.setCell(0, 9, false); // the device's report overwrites the click
    EXPECT_FALSE(tbl.isBypassed(0, 9));
}

TEST_F(DlgBypassTest, ARowNamedLaterIsDrawnAtItsIdsPlace)
{
    tbl.setRowName(5, QStringLiteral("Gain"));
    EXPECT_EQ(tbl.blocks().size(), 3u);
    paint();
    EXPECT_EQ(tbl.cells().begin()->first, QRectF(85, 30, 85, 30));
    EXPECT_EQ(tbl.cells().begin()->second, std::make_pair(0, 5));
}

} // namespace
