// Fixed front panel of the LN line.
#include "orvikview/pages/sTovikVrView.h"

#include "ui_sTovikVrView.h"

#include "orvikview/pages/PagesResources.h"
#include "orvikview/views/viewPeqHlpf.h"

#include <QPixmap>
#include <QPushButton>

// Shows a panel that works by itself: its two PEQ buttons open floating windows and nothing else
// is wired here. The constructor registers the resources, builds the form, then lets initPanel
// fill the window list that both buttons index, so the list is complete before a click can arrive.
sTovikVrView::sTovikVrView(QWidget* parent) : QWidget(parent), m_ui(new Ui::sTovikVrView)
{
    initPagesResources();
    m_ui->setupUi(this);
    initPanel();
    connect(m_ui->pushButton_o1peq, &QPushButton::released, this, [this]() { showOut1Peq(); });
    connect(m_ui->pushButton_o2peq, &QPushButton::released, this, [this]() { showOut2Peq(); });
}

sTovikVrView::~sTovikVrView()
{
    qDeleteAll(m_peqWindows);
    delete m_ui;
}

void sTovikVrView::initPanel()
{
    // Pins the panel to the size the form gave it, so this must follow setupUi.
    setFixedSize(size());
    for (QPushButton* b : {m_ui->pushButton_mutei1, m_ui->pushButton_invi1, m_ui->pushButton_muteo1,
                           m_ui->pushButton_invo1, m_ui->pushButton_muteo2, m_ui->pushButton_invo2})
        b->setCheckable(true);
    for (int i = 0; i < kPeqWindows; ++i) {
        auto* w = new viewPeqHlpf(nullptr);
        // A forgotten floating window must not keep the program running after the main window.
        w->setAttribute(Qt::WA_QuitOnClose, false);
        w->close();
        w->setWindowOpacity(0.95);
        m_peqWindows.append(w);
    }
    m_ui->label_logo->setFixedSize(105, 105);
    m_ui->label_logo->setPixmap(QPixmap(QStringLiteral(":/resource/icon/logo_drak111.png")));
    m_ui->label_logo->setScaledContents(true);
}

void sTovikVrView::showOut1Peq()
{
    // Index 6 is valid because initPanel appended eight windows, 0 to 7; raise brings forward one
    // already open.
    m_peqWindows[6]->show();
    m_peqWindows[6]->raise();
}

void sTovikVrView::showOut2Peq()
{
    m_peqWindows[7]->show();
}
