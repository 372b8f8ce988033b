// Frameless window shell: title, status texts and their timers, drag by the title bar, maximise.
#include "orvikview/app/shell/frameless.h"
#include "tests/orvikview/GuiTestApp.h"

#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The event's local position stays at the press point while the cursor travels by globalShift
// from where the press point was on screen when the gesture began.
void sendMouse(frameless& w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
               QPoint globalShift = QPoint(), QPoint origin = QPoint(-1, -1))
{
    // An origin of (-1, -1) means not given, and the press point is mapped from where the window
    // is now. That is right for the first event, but once a drag has moved the window the mapping
    // moves with it, so later events of the gesture must pass the origin taken before the press.
    const QPoint start = origin == QPoint(-1, -1) ? w.mapToGlobal(pos) : origin;
    QMouseEvent ev(type, pos, start + globalShift, button, buttons, Qt::NoModifier);
    // The event goes straight to the window, even when the position lies over a child. The window
    // itself therefore has to work out from the position what was hit.
    QApplication::sendEvent(&w, &ev);
}

QPoint centreOf(frameless& w, QWidget* child)
{
    // The result is in window coordinates, as sendMouse expects. mapTo needs the window to be an
    // ancestor of the child.
    return child->mapTo(&w, child->rect().center());
}

// A point of the title bar that no label or button covers.
QPoint bareTitleBarPoint(frameless& w)
{
    QWidget* bar = w.titleBar();
    // Searches from the right edge at half height. childAt gives the innermost widget at a point,
    // so it returns the bar itself only where nothing lies on top.
    for (int x = bar->width() - 1; x >= 0; --x) {
        const QPoint p = bar->mapTo(&w, QPoint(x, bar->height() / 2));
        if (w.childAt(p) == bar)
            return p;
    }
    // Marks the test as failed but does not end it, so the caller goes on with a null point.
    ADD_FAILURE() << "title bar fully covered";
    return QPoint();
}

class framelessShell : public ::testing::Test
{
protected:
    void SetUp() override
    {
        guiTestApp();
        // Built only after guiTestApp, because a widget needs the application object to exist.
        m_owned = std::make_unique<frameless>();
        m_owned->move(120, 90);
        m_owned->show();
        // The drag tests map local points to the screen, which needs the window to be really shown
        // at its place.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_owned.get()));
    }

    frameless& win() { return *m_owned; }

    std::unique_ptr<frameless> m_owned;
};

TEST_F(framelessShell, BuiltWithTitleIconStatusAndNoContent)
{
    EXPECT_EQ(win().objectName(), "frameless");
    EXPECT_EQ(win().windowTitle(), "App");
    EXPECT_EQ(win().titleLabel()->text(), "App");
    EXPECT_TRUE(win().windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(win().iconLabel()->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_EQ(win().titleBar()->height(), 35);
    EXPECT_EQ(win().content(), nullptr);
    auto* body = win().findChild<QLayout*>("bodylay");
    ASSERT_NE(body, nullptr);
    // The body layout is there even without content, only empty.
    EXPECT_EQ(body->count(), 0);
    auto* collapse = win().findChild<QPushButton*>("app_collapse");
    ASSERT_NE(collapse, nullptr);
    EXPECT_TRUE(collapse->isHidden());
    for (QPushButton* b : {win().minimumButton(), win().maximumButton(), win().closeButton()}) {
        EXPECT_TRUE(b->text().isEmpty());
        EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
        EXPECT_EQ(b->size(), QSize(42, 28));
    }
    auto* version = win().findChild<QLabel*>("app_version");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), "Version: 1.0.12");
    // The size is compared with the application font, so the check holds whatever default font the
    // machine has.
    EXPECT_EQ(version->font().pointSizeF(), QApplication::font().pointSizeF() + 2);

    win().setTitle("Velmora");
    EXPECT_EQ(win().windowTitle(), "Velmora");
    EXPECT_EQ(win().titleLabel()->text(), "Velmora");
    win().setIcon(":resource/icon/logo_drak.png");
    EXPECT_FALSE(win().windowIcon().isNull());
}

TEST(framelessContent, HostsContentInTheBodyAndOwnsIt)
{
    guiTestApp();
    auto* content = new QWidget;
    content->setObjectName("MainWnd");
    auto* win = new frameless(nullptr, content);
    EXPECT_EQ(win->content(), content);
    EXPECT_EQ(content->parentWidget(), win->findChild<QWidget*>("app_bodyFrame"));
    EXPECT_EQ(win->findChild<QLayout*>("bodylay")->count(), 1);
    // The pointer turns null when the content is destroyed, which shows that deleting the window
    // deletes the widget it was given. The caller must not delete the content as well.
    QPointer<QWidget> watch(content);
    delete win;
    EXPECT_TRUE(watch.isNull());
}

TEST_F(framelessShell, LeftMessageShowsForItsTime)
{
    win().slot_set_message_inleft("searching...", 30);
    EXPECT_EQ(win().statusBar()->currentMessage(), "searching...");
    EXPECT_TRUE(QTest::qWaitFor([&] { return win().statusBar()->currentMessage().isEmpty(); }, 5000));

    // A time of 0 means the text stays until another replaces it. The qWait after it runs the
    // event loop once, so a timer wrongly started with 0 ms would have its chance to clear the
    // text.
    win().slot_set_message_inleft("stays", 0);
    QTest::qWait(0);
    EXPECT_EQ(win().statusBar()->currentMessage(), "stays");
    win().slot_set_message_inleft("next", 0);
    EXPECT_EQ(win().statusBar()->currentMessage(), "next");
}

TEST_F(framelessShell, MiddleMessageIsFramedAndClearedByItsTimer)
{
    // Two seconds is long enough for the timer to be still running at the checks below. The test
    // then raises the timeout signal by hand instead of waiting for it.
    win().slot_set_message_inmid("Recall Timeout!!!", 2000);
    EXPECT_EQ(win().midLabel()->text(), "***** Recall Timeout!!! *****");
    EXPECT_TRUE(win().midTimer()->isActive());
    EXPECT_EQ(win().midTimer()->interval(), 2000);

    // A timeout clears the label and stops the timer.
    QMetaObject::invokeMethod(win().midTimer(), "timeout");
    EXPECT_TRUE(win().midLabel()->text().isEmpty());
    EXPECT_FALSE(win().midTimer()->isActive());

    // A second message restarts the period: it is cleared a full period after it came.
    win().slot_set_message_inmid("first", 400);
    // Lets more than 150 of the 400 ms pass. With less than 250 ms left, a remaining time above
    // 250 after the second message can only come from a restarted timer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return win().midTimer()->remainingTime() < 250; }, 5000));
    win().slot_set_message_inmid("second", 400);
    EXPECT_EQ(win().midLabel()->text(), "***** second *****");
    EXPECT_GT(win().midTimer()->remainingTime(), 250);
    EXPECT_TRUE(QTest::qWaitFor([&] { return win().midLabel()->text().isEmpty(); }, 5000));
    EXPECT_FALSE(win().midTimer()->isActive());
}

TEST_F(framelessShell, DragMovesOnlyFromTheTitleBarWithTheLeftButton)
{
    struct Case {
        const char* where;
        Qt::MouseButtons held;
        bool moves;
    };
    // The two labels count as part of the title bar, while the buttons and the body do not. The
    // left button must be the only one held: left and right together do not drag.
    const Case cases[] = {
        {"title", Qt::LeftButton, true},    {"icon", Qt::LeftButton, true},
        {"bar", Qt::LeftButton, true},      {"close", Qt::LeftButton, false},
        {"maximum", Qt::LeftButton, false}, {"body", Qt::LeftButton, false},
        {"title", Qt::RightButton, false},  {"title", Qt::LeftButton | Qt::RightButton, false},
    };
    for (const Case& c : cases) {
        // Earlier cases may have moved the window, so each one starts again from the same place.
        win().move(120, 90);
        const QPoint start = win().pos();
        const QString where = c.where;
        QPoint p;
        if (where == "title")
            p = centreOf(win(), win().titleLabel());
        else if (where == "icon")
            p = centreOf(win(), win().iconLabel());
        else if (where == "bar")
            p = bareTitleBarPoint(win());
        else if (where == "close")
            p = centreOf(win(), win().closeButton());
        else if (where == "maximum")
            p = centreOf(win(), win().maximumButton());
        else
            p = centreOf(win(), win().findChild<QWidget*>("app_bodyFrame"));

        // With both buttons held the press is reported as a left press, so the refusal has to come
        // from the set of held buttons and not from the button that was pressed.
        const Qt::MouseButton first = (c.held & Qt::LeftButton) ? Qt::LeftButton : Qt::RightButton;
        const QPoint origin = win().mapToGlobal(p);
        sendMouse(win(), QEvent::MouseButtonPress, p, first, c.held);
        sendMouse(win(), QEvent::MouseMove, p, Qt::NoButton, c.held, QPoint(30, 20), origin);
        // Shifts count from the press point and do not add up: after (30, 20) and (45, 25) the
        // window must be (45, 25) from its start, not (75, 45).
        sendMouse(win(), QEvent::MouseMove, p, Qt::NoButton, c.held, QPoint(45, 25), origin);
        // Read before the release, so a jump caused by the release itself would show up in the
        // second position check.
        const QPoint afterDrag = win().pos();
        sendMouse(win(), QEvent::MouseButtonRelease, p, first, Qt::NoButton);
        // Holds for every case, including those where no drag began.
        EXPECT_FALSE(win().dragging()) << c.where;
        // After the release further moves do nothing.
        sendMouse(win(), QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, QPoint(90, 90));

        const QPoint expected = c.moves ? start + QPoint(45, 25) : start;
        EXPECT_EQ(afterDrag, expected) << c.where << " buttons " << int(c.held);
        EXPECT_EQ(win().pos(), expected) << c.where;
    }
}

// Where the window system can move the window (Wayland), the shell hands the drag over.
class systemMoveShell : public frameless
{
public:
    int requests = 0;

protected:
    // Returning true tells the shell that the window system has taken the drag, so the shell must
    // not move the window itself.
    bool startSystemDrag() override
    {
        ++requests;
        return true;
    }
};

TEST(framelessSystemMove, HandsTheDragToTheWindowSystem)
{
    guiTestApp();
    systemMoveShell win;
    win.move(50, 60);
    win.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&win));
    const QPoint p = centreOf(win, win.titleLabel());
    sendMouse(win, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    sendMouse(win, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, QPoint(30, 30));
    // The press and the move together make one request; a request per move event would count more.
    EXPECT_EQ(win.requests, 1);
    // The move event carried a shift of (30, 30), so an unchanged position shows that the shell
    // left the moving to the window system.
    EXPECT_EQ(win.pos(), QPoint(50, 60));
    // A press on a button asks nothing of the window system.
    sendMouse(win, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    // The release before this ends the first gesture, so this press is judged as a new one.
    sendMouse(win, QEvent::MouseButtonPress, centreOf(win, win.closeButton()), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(win.requests, 1);
}

TEST_F(framelessShell, DoubleClickOnTheBareTitleBarTogglesMaximised)
{
    const QPoint before = win().pos();
    sendMouse(win(), QEvent::MouseButtonDblClick, bareTitleBarPoint(win()), Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(win().isMaximized());
    // While maximised, the window remembers the position it had before, which the next double
    // click restores.
    EXPECT_EQ(win().normalPos(), before);
    // The bare point is looked up again because the title bar has a different width when
    // maximised.
    sendMouse(win(), QEvent::MouseButtonDblClick, bareTitleBarPoint(win()), Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(win().isMaximized());
    EXPECT_EQ(win().pos(), before);

    // Not on the labels, not with the right button.
    sendMouse(win(), QEvent::MouseButtonDblClick, centreOf(win(), win().titleLabel()), Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(win().isMaximized());
    sendMouse(win(), QEvent::MouseButtonDblClick, bareTitleBarPoint(win()), Qt::RightButton, Qt::RightButton);
    EXPECT_FALSE(win().isMaximized());
}

TEST_F(framelessShell, TitleButtonsMaximiseRestoreMinimiseAndClose)
{
    const QPoint before = win().pos();
    QTest::mouseClick(win().maximumButton(), Qt::LeftButton);
    EXPECT_TRUE(win().isMaximized());
    QTest::mouseClick(win().maximumButton(), Qt::LeftButton);
    EXPECT_FALSE(win().isMaximized());
    EXPECT_EQ(win().pos(), before);

    QTest::mouseClick(win().minimumButton(), Qt::LeftButton);
    EXPECT_TRUE(win().isMinimized());
    // Restores the window first, so that the close button is clicked on a normal window and not on
    // a minimised one.
    win().showNormal();

    QTest::mouseClick(win().closeButton(), Qt::LeftButton);
    // Closing only hides the window. The fixture still owns the object, so it must not delete
    // itself on close.
    EXPECT_FALSE(win().isVisible());
}

} // namespace
