// Project canvas with synthetic mouse, wheel and drop events, and the device icon.
#include "orvikview/project/GuiKey.h"
#include "orvikview/project/xGraphicsView.h"
#include "orvikview/project/xImageTextItem.h"
#include "tests/orvikview/GuiTestApp.h"

#include <QCoreApplication>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Counts the hover events the scene hands it.
class HoverBox : public QGraphicsRectItem
{
public:
    // Graphics items get no hover events unless they ask for them, so without this call the count
    // would stay 0 whatever the view forwarded.
    explicit HoverBox(const QRectF& r) : QGraphicsRectItem(r) { setAcceptHoverEvents(true); }
    // Enter and move events share this counter, so 0 means that neither kind arrived.
    int hovers = 0;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent*) override { ++hovers; }
    void hoverMoveEvent(QGraphicsSceneHoverEvent*) override { ++hovers; }
};

// A canvas as the page builds it, shown so that the viewport has its size.
struct Canvas {
    // The scene is far larger than the 400 by 300 view, which gives the scroll bars a range;
    // without it centerOn and the pans would have nothing to scroll. Starting in the middle leaves
    // room in all directions.
    Canvas()
    {
        view.setScene(&scene);
        scene.setSceneRect(0, 0, 2000, 2000);
        view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        view.resize(400, 300);
        view.show();
        view.centerOn(1000, 1000);
        view.grab();
    }
    // Delivers the event synchronously to the viewport, whose events a scroll area hands to the
    // view's own handlers. The button argument is the one that changed, held is the state after
    // the change.
    void mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent e(type, pos, view.viewport()->mapToGlobal(pos), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &e);
    }
    void press(QPoint pos, Qt::MouseButton b = Qt::LeftButton) { mouse(QEvent::MouseButtonPress, pos, b, b); }
    void move(QPoint pos, Qt::MouseButtons held) { mouse(QEvent::MouseMove, pos, Qt::NoButton, held); }
    void release(QPoint pos, Qt::MouseButton b = Qt::LeftButton)
    {
        mouse(QEvent::MouseButtonRelease, pos, b, Qt::NoButton);
    }
    // Sent alone, without the press and release that come first in a real double-click, so a
    // signal counted after it comes from the double-click event.
    void doubleClick(QPoint pos, Qt::MouseButton b) { mouse(QEvent::MouseButtonDblClick, pos, b, b); }
    // Angle deltas count eighths of a degree, so 120 is one notch of a common mouse wheel, and a
    // positive dy turns it forward. The cursor position is fixed near the middle of the view.
    void wheel(int dy, Qt::KeyboardModifiers mods, int dx = 0)
    {
        const QPointF at(200, 150);
        QWheelEvent e(at, view.viewport()->mapToGlobal(at.toPoint()), QPoint(), QPoint(dx, dy), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view.viewport(), &e);
    }
    // Pans are measured with this scene point. Viewport pixels are whole numbers, hence the
    // tolerance of 1.0 where a moved centre is checked.
    QPointF centre() const { return view.mapToScene(view.viewport()->rect().center()); }
    // View position of a scene point.
    QPoint at(QPointF scenePos) const { return view.mapFromScene(scenePos); }

    QApplication& app = guiTestApp(); // before any widget
    QGraphicsScene scene;
    // Declared after the scene, so it is destroyed first and never outlives the scene it shows.
    xGraphicsView view;
};

TEST(xGraphicsView, ConstructedAsTheCanvasNeeds)
{
    guiTestApp();
    xGraphicsView view;
    EXPECT_FALSE(view.renderHints() & QPainter::Antialiasing);
    // Rubber band is the mode at rest, although a drag on empty space pans and must leave no band
    // behind.
    EXPECT_EQ(view.dragMode(), QGraphicsView::RubberBandDrag);
    EXPECT_TRUE(view.acceptDrops());
    EXPECT_TRUE(view.optimizationFlags() & QGraphicsView::DontSavePainterState);
    EXPECT_EQ(view.viewportUpdateMode(), QGraphicsView::SmartViewportUpdate);
    EXPECT_EQ(view.transformationAnchor(), QGraphicsView::AnchorUnderMouse);
}

TEST(xGraphicsView, PressesOnItemsReportTheirData)
{
    Canvas c;
    // QSignalSpy can record an argument only when its type is known to the meta-type system.
    qRegisterMetaType<QGraphicsItem*>();
    auto* icon = c.scene.addRect(980, 980, 40, 40);
    const kyv::devheader_ptr header = kyv::dev_headers::create();
    // What is stored under key 257 comes back as the second signal argument; comparing the header
    // pointer proves that it is this item's data.
    icon->setData(257, QVariant::fromValue(GuiKey::xitemData{nullptr, header}));
    auto* bare = c.scene.addRect(1100, 980, 40, 40);
    QSignalSpy pressed(&c.view, &xGraphicsView::sigPressedItem);
    QSignalSpy right(&c.view, &xGraphicsView::sigRightPressedItem);
    QSignalSpy selected(&c.view, &xGraphicsView::sigSelecttedItem);

    const QPoint onIcon = c.at({1000, 1000});
    c.press(onIcon);
    c.release(onIcon);
    ASSERT_EQ(pressed.count(), 1);
    EXPECT_EQ(pressed[0][0].value<QGraphicsItem*>(), icon);
    EXPECT_EQ(pressed[0][1].value<QVariant>().value<GuiKey::xitemData>().header, header);

    c.press(c.at({1120, 1000}));
    c.release(c.at({1120, 1000}));
    ASSERT_EQ(pressed.count(), 2);
    EXPECT_EQ(pressed[1][0].value<QGraphicsItem*>(), bare);
    EXPECT_FALSE(pressed[1][1].value<QVariant>().isValid()) << "an item without data gives an invalid variant";

    // A right press on an item is only reported, and a move after it pans nothing.
    const QPointF before = c.centre();
    c.press(onIcon, Qt::RightButton);
    c.move(onIcon + QPoint(50, 50), Qt::RightButton);
    c.release(onIcon + QPoint(50, 50), Qt::RightButton);
    EXPECT_EQ(pressed.count(), 2);
    ASSERT_EQ(right.count(), 1);
    EXPECT_EQ(right[0][0].value<QGraphicsItem*>(), icon);
    EXPECT_EQ(c.centre(), before);

    // The earlier right drag moved neither view nor icon, so onIcon still hits the icon.
    c.doubleClick(onIcon, Qt::RightButton);
    EXPECT_EQ(selected.count(), 0) << "a right double-click emits nothing";
    c.doubleClick(onIcon, Qt::LeftButton);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected[0][0].value<QVariant>().value<GuiKey::xitemData>().header, header);
    // With the centre at (1000, 1000) this scene point maps to negative viewport coordinates. The
    // event arrives all the same, because sendEvent does not check positions, and finds no item
    // there.
    c.doubleClick(c.at({500, 500}), Qt::LeftButton);
    EXPECT_EQ(selected.count(), 1) << "a double-click on empty space emits nothing";
}

TEST(xGraphicsView, DragOnEmptySpacePansFromThePress)
{
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        Canvas c;
        auto* box = c.scene.addRect(1000, 990, 20, 20);
        box->setFlag(QGraphicsItem::ItemIsSelectable);
        const QPoint start(100, 100);
        const QPointF startCentre = c.centre();
        c.press(start, button);
        c.move(start + QPoint(10, 5), button);
        c.move(start + QPoint(30, -10), button); // measured from the press, not the last move
        // The canvas follows the cursor, so the centre moves the opposite way: offset (30, -10)
        // takes it from about (1000, 1000) to (970, 1010). A pan that added both press offsets up
        // would use (40, -5) and miss the tolerance.
        EXPECT_NEAR(c.centre().x(), startCentre.x() - 30, 1.0);
        EXPECT_NEAR(c.centre().y(), startCentre.y() + 10, 1.0);
        c.release(start + QPoint(30, -10), button);
        EXPECT_FALSE(box->isSelected()) << "no rubber band selects while panning";
        EXPECT_TRUE(c.view.rubberBandRect().isNull());

        // After the release a move with no button neither pans nor reaches the items.
        const QPointF after = c.centre();
        c.move(start + QPoint(80, 80), Qt::NoButton);
        EXPECT_EQ(c.centre(), after);
    }
}

TEST(xGraphicsView, MovesWithoutAPressGiveNoHover)
{
    Canvas c;
    auto* box = new HoverBox(QRectF(980, 980, 40, 40));
    c.scene.addItem(box);
    // The points x 990 to 994 lie inside the box, which spans 980 to 1020, so a view that passed
    // these moves on would count at least one enter.
    for (int i = 0; i < 5; ++i)
        c.move(c.at({990.0 + i, 1000}), Qt::NoButton);
    EXPECT_EQ(box->hovers, 0);
}

TEST(xGraphicsView, CtrlWheelZoomsInStepsWithinBounds)
{
    Canvas c;
    for (int i = 0; i < 3; ++i)
        c.wheel(120, Qt::ControlModifier);
    // Each forward notch multiplies the scale by 1.02, so three give 1.061208, equally on both
    // axes.
    EXPECT_NEAR(c.view.transform().m11(), std::pow(1.02, 3), 1e-9);
    EXPECT_NEAR(c.view.transform().m22(), std::pow(1.02, 3), 1e-9);
    c.wheel(-120, Qt::ControlModifier);
    // A backward notch multiplies by 0.98 instead of dividing by 1.02: 1.02 * 0.98 is 0.9996, so
    // equal turns both ways do not cancel out.
    EXPECT_NEAR(c.view.transform().m11(), std::pow(1.02, 3) * 0.98, 1e-9) << "forward then back is not 1";

    const double zoom = c.view.transform().m11();
    // With dy at 0 there is no direction to zoom in. A test for "dy > 0, else back" would shrink
    // the view here.
    c.wheel(0, Qt::ControlModifier, 120); // horizontal-only touchpad event
    EXPECT_EQ(c.view.transform().m11(), zoom);

    const int scrolled = c.view.verticalScrollBar()->value();
    c.wheel(-120, Qt::NoModifier);
    EXPECT_EQ(c.view.transform().m11(), zoom) << "the wheel alone does not zoom";
    EXPECT_GT(c.view.verticalScrollBar()->value(), scrolled) << "it scrolls";

    for (int i = 0; i < 200; ++i)
        c.wheel(120, Qt::ControlModifier);
    // Two hundred steps of 1.02 would multiply the scale by about 52. Landing exactly on the bound
    // means the last step is cut to it, since refusing that step would leave the scale just short.
    EXPECT_DOUBLE_EQ(c.view.transform().m11(), xGraphicsView::kMaxScale);
    for (int i = 0; i < 400; ++i)
        c.wheel(-120, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(c.view.transform().m11(), xGraphicsView::kMinScale);
}

TEST(xGraphicsView, DropsOfPlainTextReportBytesAndScenePoint)
{
    Canvas c;
    QSignalSpy dropped(&c.view, &xGraphicsView::sigHasDropPlainData);
    QMimeData other;
    other.setData("application/x-other", "x");
    QDragEnterEvent enterOther(QPoint(50, 60), Qt::MoveAction, &other, Qt::LeftButton, Qt::NoModifier);
    // Preset to the opposite of the expected result, so the refusal must come from the view. The
    // accepted cases below start from false for the same reason.
    enterOther.setAccepted(true);
    QCoreApplication::sendEvent(c.view.viewport(), &enterOther);
    EXPECT_FALSE(enterOther.isAccepted());
    // Sent although the enter was refused, to show that the drop handler checks the format on its
    // own.
    QDropEvent dropOther(QPointF(50, 60), Qt::MoveAction, &other, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(c.view.viewport(), &dropOther);
    EXPECT_EQ(dropped.count(), 0);

    QMimeData plain;
    const QByteArray bytes = GuiKey::encodeTypePair({"Speaker", "TQ61W"});
    plain.setData("text/plain", bytes);
    QDragEnterEvent enter(QPoint(50, 60), Qt::MoveAction, &plain, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(false);
    QCoreApplication::sendEvent(c.view.viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(QPoint(55, 66), Qt::MoveAction, &plain, Qt::LeftButton, Qt::NoModifier);
    move.setAccepted(false);
    QCoreApplication::sendEvent(c.view.viewport(), &move);
    EXPECT_TRUE(move.isAccepted());
    QDropEvent drop(QPointF(55, 66), Qt::MoveAction, &plain, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(c.view.viewport(), &drop);
    ASSERT_EQ(dropped.count(), 1);
    EXPECT_EQ(dropped[0][0].toByteArray(), bytes);
    // The drop position differs from the enter position (50, 60), so a point remembered from the
    // enter event would fail here.
    EXPECT_EQ(dropped[0][1].toPointF(), c.view.mapToScene(QPoint(55, 66)));
}

// --- xImageTextItem ---

TEST(xImageTextItem, LabelSitsInTheLowestThirtyPercent)
{
    guiTestApp();
    // The picture covers rows 0 to 39 only. Rows 40 to 59 stay transparent unless text is drawn,
    // which is what the pixel scan below relies on.
    QPixmap picture(150, 40);
    picture.fill(QColor(0, 0, 255));
    xImageTextItem icon(QRectF(0, 0, 150, 60), picture, "Speaker 1");
    EXPECT_EQ(icon.boundingRect(), QRectF(0, 0, 150, 60));
    // Thirty percent of the height 60 is 18, so the label starts at 60 - 18 = 42.
    EXPECT_EQ(icon.labelRect(), QRectF(0, 42, 150, 18));

    QImage img(150, 60, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    icon.paint(&p, nullptr, nullptr);
    p.end();
    EXPECT_EQ(img.pixelColor(0, 0), QColor(0, 0, 255)) << "picture at the top-left corner";
    EXPECT_EQ(img.pixelColor(149, 39), QColor(0, 0, 255));
    // The limits start inverted, so the first inked pixel replaces all four, and bottom stays -1
    // when there is none. Scanning from row 40 also catches text that rises above the label's top
    // at 42.
    int top = 60, bottom = -1, left = 150, right = -1;
    for (int y = 40; y < 60; ++y)
        for (int x = 0; x < 150; ++x)
            if (qAlpha(img.pixel(x, y)) != 0) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(bottom, 0) << "no label drawn";
    EXPECT_GE(top, 42);
    EXPECT_LE(bottom, 59);
    EXPECT_NEAR((left + right) / 2.0, 75, 3) << "centred";
    const QColor ink = img.pixelColor((left + right) / 2, (top + bottom) / 2);
    EXPECT_EQ(ink.red(), ink.blue()) << "grey text";
}

TEST(xImageTextItem, ReportsMovesAndReleaseInItsOwnCoordinates)
{
    Canvas c;
    auto* icon = new xImageTextItem(QRectF(0, 0, 150, 60), QPixmap(), "dev");
    icon->setFlags(QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsSelectable);
    icon->setPos(950, 950);
    c.scene.addItem(icon);
    QSignalSpy moving(icon, &xImageTextItem::onsig_moving);
    QSignalSpy released(icon, &xImageTextItem::onsig_mouse_release);

    // Scene point (960, 970) on an icon at (950, 950) is (10, 20) in the icon's own coordinates.
    const QPoint grab = c.at({960, 970});
    c.press(grab);
    c.move(grab + QPoint(40, 20), Qt::LeftButton);
    QCoreApplication::processEvents(); // the scene updates the moved icon's transform, as between real events
    c.release(grab + QPoint(40, 20));
    ASSERT_GE(moving.count(), 1);
    EXPECT_EQ(moving[0][0].value<xImageTextItem*>(), icon);
    ASSERT_EQ(released.count(), 1);
    EXPECT_EQ(released[0][0].value<xImageTextItem*>(), icon);
    // The icon moved with the cursor by (40, 20), so the point under it is still (10, 20). Scene
    // coordinates would give about (1000, 990).
    EXPECT_NEAR(released[0][1].toPointF().x(), 10, 1.0) << "the grab point, in item coordinates";
    EXPECT_NEAR(released[0][1].toPointF().y(), 20, 1.0);
    EXPECT_NEAR(icon->pos().x(), 990, 1.0) << "the icon followed the mouse";
    EXPECT_NEAR(icon->pos().y(), 970, 1.0);
}

} // namespace
