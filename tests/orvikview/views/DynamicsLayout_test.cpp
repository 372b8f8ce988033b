// Compressor view at device-page size: the curve and the box column beside it never overlap,
// already in the first picture of the view.
#include "orvikview/controls/q_limiter.h"
#include "orvikview/views/viewCompress.h"
#include "tests/orvikview/GuiTestApp.h"

#include <gtest/gtest.h>

namespace {

TEST(DynamicsLayout, BoxColumnStartsRightOfTheCurveInTheFirstPicture)
{
    guiTestApp();
    for (const QSize size : {QSize(1230, 420), QSize(900, 300), QSize(1600, 500)}) {
        viewCompress v;
        v.setData(1, vwData::drc{});
        v.resize(size);
        v.show();
        v.grab();
        auto* curve = v.curve();
        auto* boxes = v.findChild<QWidget*>(QStringLiteral("widget_comp_setting"));
        ASSERT_NE(boxes, nullptr);
        const int curveRight = curve->mapTo(&v, QPoint(curve->width(), 0)).x();
        const int boxesLeft = boxes->mapTo(&v, QPoint(0, 0)).x();
        EXPECT_LE(curveRight, boxesLeft) << size.width() << "x" << size.height();
    }
}

} // namespace
