// The About box of the main window.
#include "orvikview/app/shell/dlgAbout.h"

#include "ui_dlgAbout.h"

// Builds a fixed-size dialog from its form and fills the form's label with a static text.
dlgAbout::dlgAbout(QWidget* parent) : QDialog(parent), m_ui(new Ui::dlgAbout)
{
    m_ui->setupUi(this);
    // Comes after setupUi, so the size that gets frozen is the one the finished form has.
    setFixedSize(size());
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(QStringLiteral("About"));
    m_ui->label->setText(aboutText());
}

dlgAbout::~dlgAbout()
{
    delete m_ui;
}

QString dlgAbout::aboutText()
{
    return QStringLiteral("Velmora: Windows Control Application\n"
                          "For(TQ61W, TQ508RW, LN31, LN57, LN93)\n");
}

QLabel* dlgAbout::label() const
{
    return m_ui->label;
}
