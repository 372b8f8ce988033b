// Frameless top-level window: own title bar, drag and double-click maximise, body, status bar.
#include "orvikview/app/shell/frameless.h"

#include "orvikview/app/kit/ShellResources.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

// Builds and drives a main window that draws its own title bar. Ui creates a header strip above a
// body and a status bar, and the constructor wires the header's buttons and puts the hosted
// content into the body. Mouse events that no child consumes reach the window, which uses those on
// the header to drag or maximise it. Dragging goes to the window system first; m_dragging and
// m_dragOffset come into play only when that fails. Status messages take two routes: the status
// bar's own temporary message, and a middle label cleared by a timer.
struct frameless::Ui {
    QWidget* centralwidget = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QWidget* header = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QLabel* icon = nullptr;
    QLabel* title = nullptr;
    QPushButton* collapse = nullptr;
    QPushButton* minimum = nullptr;
    QPushButton* maximum = nullptr;
    QPushButton* close = nullptr;
    QFrame* bodyFrame = nullptr;
    QGridLayout* gridLayout_2 = nullptr;
    QVBoxLayout* bodylay = nullptr;
    QStatusBar* statusbar = nullptr;

    // Makes one title-bar button. Equal minimum and maximum sizes pin it at 42 by 28, and without
    // a focus policy a click on it leaves the keyboard focus where it was in the content.
    static QPushButton* titleButton(QWidget* parent, const char* name)
    {
        auto* b = new QPushButton(parent);
        b->setObjectName(QLatin1String(name));
        b->setMinimumSize(42, 28);
        b->setMaximumSize(42, 28);
        b->setIconSize(QSize(16, 16));
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    }

    void setupUi(QMainWindow* w)
    {
        w->setObjectName(QStringLiteral("frameless"));
        w->resize(575, 395);
        w->setWindowTitle(QStringLiteral("MainWindow"));

        centralwidget = new QWidget(w);
        centralwidget->setObjectName(QStringLiteral("app_centralwidget"));
        verticalLayout = new QVBoxLayout(centralwidget);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(0, 0, 0, 0);

        header = new QWidget(centralwidget);
        header->setObjectName(QStringLiteral("app_LHeader"));
        header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // Minimum and maximum are equal, so the bar stays 35 pixels high and extra height goes to
        // the body.
        header->setMinimumHeight(35);
        header->setMaximumHeight(35);
        // Style-sheet backgrounds on a plain QWidget need this.
        header->setAttribute(Qt::WA_StyledBackground, true);
        horizontalLayout_2 = new QHBoxLayout(header);
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        horizontalLayout_2->setSpacing(0);
        horizontalLayout_2->setContentsMargins(0, 0, 0, 0);

        horizontalLayout_2->addItem(new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        icon = new QLabel(header);
        icon->setObjectName(QStringLiteral("app_icon"));
        icon->setMinimumSize(24, 24);
        icon->setMaximumSize(24, 24);
        icon->setScaledContents(true);
        icon->setAlignment(Qt::AlignCenter);
        horizontalLayout_2->addWidget(icon);
        title = new QLabel(header);
        title->setObjectName(QStringLiteral("app_title"));
        title->setStyleSheet(QStringLiteral("color: #eee; margin-left:5px;"));
        title->setText(QStringLiteral("Custom Title Bar"));
        horizontalLayout_2->addWidget(title);
        // The one expanding item in the row: it takes the spare width and so keeps the buttons at
        // the right edge.
        horizontalLayout_2->addItem(new QSpacerItem(419, 18, QSizePolicy::Expanding, QSizePolicy::Minimum));
        collapse = titleButton(header, "app_collapse");
        minimum = titleButton(header, "app_minimum");
        maximum = titleButton(header, "app_maximum");
        close = titleButton(header, "app_close");
        for (QPushButton* b : {collapse, minimum, maximum, close})
            horizontalLayout_2->addWidget(b);
        verticalLayout->addWidget(header);

        bodyFrame = new QFrame(centralwidget);
        bodyFrame->setObjectName(QStringLiteral("app_bodyFrame"));
        bodyFrame->setFrameShape(QFrame::NoFrame);
        gridLayout_2 = new QGridLayout(bodyFrame);
        gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
        gridLayout_2->setSpacing(0);
        gridLayout_2->setContentsMargins(0, 0, 0, 0);
        // Stays empty here; the constructor adds the hosted content to it later.
        bodylay = new QVBoxLayout();
        bodylay->setObjectName(QStringLiteral("bodylay"));
        bodylay->setSpacing(0);
        bodylay->setContentsMargins(0, 0, 0, 0);
        gridLayout_2->addLayout(bodylay, 0, 0, 1, 1);
        verticalLayout->addWidget(bodyFrame);

        w->setCentralWidget(centralwidget);
        statusbar = new QStatusBar(w);
        statusbar->setObjectName(QStringLiteral("app_statusbar"));
        w->setStatusBar(statusbar);

        w->setWindowTitle(QStringLiteral("App"));
        title->setText(QStringLiteral("App"));
    }
};

frameless::frameless(QWidget* parent, QWidget* content) : QMainWindow(parent), m_ui(new Ui), m_content(content)
{
    // Called before the first ":/resource" path is used, because an icon built from a path that is
    // not registered comes out empty.
    initShellResources();
    m_ui->setupUi(this);

    m_ui->collapse->setIcon(QIcon(QStringLiteral(":/resource/icon/collapse_hide_light.png")));
    m_ui->minimum->setIcon(QIcon(QStringLiteral(":/resource/icon/minimize_light.png")));
    m_ui->maximum->setIcon(QIcon(QStringLiteral(":/resource/icon/maximize_light.png")));
    m_ui->close->setIcon(QIcon(QStringLiteral(":/resource/icon/close_light.png")));
    m_ui->collapse->hide();

    // Replaces the whole set of flags, not just some of them. Qt hides a visible widget when its
    // flags change, so this belongs here, before the caller shows the window.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);

    connect(m_ui->minimum, &QPushButton::released, this, &QWidget::showMinimized);
    connect(m_ui->maximum, &QPushButton::released, this, &frameless::toggleMaximized);
    connect(m_ui->close, &QPushButton::released, this, &QWidget::close);

    setIcon(QStringLiteral(":/resource/icon/icon.png"));
    setTitle(QStringLiteral("App"));

    // Adding the content to the layout makes it a child of bodyFrame, so it is destroyed together
    // with this window and must not be deleted by the caller as well.
    if (m_content != nullptr)
        m_ui->bodylay->addWidget(m_content);

    QFont font = QApplication::font();
    // The status bar uses a slightly larger font than the application: 9 pt becomes 11 pt. For a
    // font set in pixels pointSizeF() is -1, and 12 px becomes 15 px.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() + 2);
    else
        font.setPixelSize(font.pixelSize() + 3); // a pixel-sized font has no point size to add to
    m_ui->statusbar->setFont(font);
    auto* leftPad = new QLabel(m_ui->statusbar);
    leftPad->setFixedWidth(50);
    m_midLabel = new QLabel(m_ui->statusbar);
    m_midLabel->setObjectName(QStringLiteral("app_midLabel"));
    auto* rightPad = new QLabel(m_ui->statusbar);
    auto* version = new QLabel(versionText(), m_ui->statusbar);
    version->setObjectName(QStringLiteral("app_version"));
    for (QLabel* l : {leftPad, m_midLabel, rightPad, version})
        l->setFont(font);
    m_ui->statusbar->addWidget(leftPad, 0);
    // Stretch 1 gives this label the spare width. Items added with addWidget are hidden while a
    // temporary message shows, so a left message covers the middle text; the permanent version
    // label stays visible.
    m_ui->statusbar->addWidget(m_midLabel, 1);
    m_ui->statusbar->addWidget(rightPad, 0);
    m_ui->statusbar->addPermanentWidget(version);

    // A repeating timer; clearMid stops it, which makes it act once per message.
    m_midTimer = new QTimer(this);
    connect(m_midTimer, &QTimer::timeout, this, &frameless::clearMid);
}

frameless::~frameless()
{
    // Frees only the struct of pointers. The widgets it points to are children of the window and
    // go with the base class destructor.
    delete m_ui;
}

QString frameless::versionText()
{
    return QStringLiteral("Version: 1.0.12");
}

QWidget* frameless::titleBar() const
{
    return m_ui->header;
}
QLabel* frameless::titleLabel() const
{
    return m_ui->title;
}
QLabel* frameless::iconLabel() const
{
    return m_ui->icon;
}
QPushButton* frameless::minimumButton() const
{
    return m_ui->minimum;
}
QPushButton* frameless::maximumButton() const
{
    return m_ui->maximum;
}
QPushButton* frameless::closeButton() const
{
    return m_ui->close;
}

void frameless::setTitle(const QString& text)
{
    // The text is set twice: on the label drawn in the header, and as the window title that the
    // desktop shows, for example in its task bar.
    m_ui->title->setText(text);
    setWindowTitle(text);
}

void frameless::setIcon(const QString& path)
{
    m_ui->icon->setPixmap(QPixmap(path));
    m_ui->icon->setScaledContents(true);
    m_ui->icon->setAlignment(Qt::AlignCenter);
    setWindowIcon(QIcon(path));
}

void frameless::slot_set_message_inleft(const QString& text, int show_ms)
{
    m_ui->statusbar->showMessage(text, show_ms);
}

void frameless::slot_set_message_inmid(const QString& text, int show_ms)
{
    // Restarting gives each message its full time: a second one of 3000 ms, sent 1000 ms after the
    // first, still stays 3000 ms. With show_ms 0 the text goes as soon as the event loop runs
    // again, unlike the left message, which then stays.
    m_midTimer->stop();
    m_midLabel->setText(QStringLiteral("***** ") + text + QStringLiteral(" *****"));
    m_midTimer->start(show_ms);
}

void frameless::clearMid()
{
    m_midLabel->clear();
    m_midTimer->stop();
}

// Switches between maximised and normal. The position is kept by hand in m_normalPos on the way up
// and applied again after showNormal() on the way down.
void frameless::toggleMaximized()
{
    if (isMaximized()) {
        showNormal();
        move(m_normalPos);
        return;
    }
    // Must be read before the move below, or the way back would lead to the origin instead of the
    // old place.
    m_normalPos = pos();
    if (m_normalPos != QPoint(0, 0))
        move(0, 0);
    showMaximized();
}

// Tells whether pos, in window coordinates, lies on a part of the header that moves the window.
// childAt gives the innermost visible child, so the title and icon have to be named beside the
// header; the buttons and the body give false, as does a point with no child.
bool frameless::isDragHandle(const QPoint& pos) const
{
    const QWidget* child = childAt(pos);
    return child != nullptr && (child == m_ui->header || child == m_ui->title || child == m_ui->icon);
}

bool frameless::startSystemDrag()
{
    // The handle is null until the native window exists; that counts as a failed system move, and
    // the caller falls back to moving by hand.
    QWindow* win = windowHandle();
    return win != nullptr && win->startSystemMove();
}

void frameless::mousePressEvent(QMouseEvent* event)
{
    // Compares the whole set of pressed buttons, so a left press while another button is held
    // starts no drag.
    if (event->buttons() == Qt::LeftButton && isDragHandle(event->pos())) {
        // The window system moves the window itself where it can; by hand only otherwise.
        if (!startSystemDrag()) {
            m_dragOffset = event->pos();
            m_dragging = true;
        }
    }
    QMainWindow::mousePressEvent(event);
}

void frameless::mouseMoveEvent(QMouseEvent* event)
{
    // Keeps the grabbed point under the cursor: grabbed at (100, 10) with the cursor now at (600,
    // 310), the window goes to (500, 300). While the window system does the drag, m_dragging is
    // false and nothing is moved here.
    if (event->buttons() == Qt::LeftButton && m_dragging)
        move(event->globalPos() - m_dragOffset);
    QMainWindow::mouseMoveEvent(event);
}

void frameless::mouseReleaseEvent(QMouseEvent* event)
{
    // The release of any button that arrives here ends a drag by hand.
    m_dragOffset = QPoint(0, 0);
    m_dragging = false;
    QMainWindow::mouseReleaseEvent(event);
}

void frameless::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Narrower than isDragHandle: only the bare header toggles, not the title or the icon.
    if (event->buttons() == Qt::LeftButton && childAt(event->pos()) == m_ui->header) {
        toggleMaximized();
        return;
    }
    QMainWindow::mouseDoubleClickEvent(event);
}
