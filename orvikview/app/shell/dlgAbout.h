// The About box of the main window: product title and the models it serves.
#pragma once

#include <QDialog>

namespace Ui {
class dlgAbout;
}

class QLabel;

class dlgAbout : public QDialog
{
    Q_OBJECT

public:
    explicit dlgAbout(QWidget* parent = nullptr);
    ~dlgAbout() override;

    // The three lines the box shows.
    static QString aboutText();
    QLabel* label() const;

private:
    Ui::dlgAbout* m_ui;
};
