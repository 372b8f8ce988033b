// "Please Wait..." bar shown while a device carries out a slow command.
#include "orvikview/app/kit/dlgProgress.h"

#include "orvikview/app/kit/DialogFrame.h"

#include <QFrame>
#include <QGridLayout>
#include <QProgressBar>
#include <QTimer>

dlgProgress::dlgProgress(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgProgress"));
    resize(213, 74);
    QFrame* frame = makeDialogFrame(this);
    QGridLayout* grid = makeFrameGrid(frame, "gridLa0yout_2");
    m_bar = new QProgressBar(frame);
    m_bar->setObjectName(QStringLiteral("progressBar"));
    m_bar->setValue(10);
    m_bar->setTextVisible(true);
    grid->addWidget(m_bar, 0, 0, 1, 1);

    setFixedSize(size());
    setWindowTitle(QStringLiteral("Please Wait..."));
    setDialogButtons(this, Qt::WindowMinimizeButtonHint | Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint);

    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &dlgProgress::tick);
}

void dlgProgress::start(int ms)
{
    // A negative time would leave the timer unstarted and the modal bar open for good.
    tickMs = ms > 0 ? ms / 100 : 0;
    m_timer->stop();
    ticks = 0;
    m_bar->setValue(0);
    m_timer->start(tickMs);
    exec();
}

void dlgProgress::tick()
{
    ticks += 1;
    m_bar->setValue(ticks);
    if (ticks > 99) {
        m_timer->stop();
        close();
    }
}

void dlgProgress::finish()
{
    m_timer->stop();
    close();
}
