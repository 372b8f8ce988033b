// "Please Wait..." bar shown while a device carries out a slow command.
#pragma once

#include <QDialog>

class QProgressBar;
class QTimer;

class dlgProgress : public QDialog
{
    Q_OBJECT

public:
    explicit dlgProgress(QWidget* parent = nullptr);

    // Runs the bar from 0 to 100 over about ms milliseconds, modally; returns when closed.
    void start(int ms);
    // Ends a running start() at once; harmless when the dialog is not open.
    void finish();

    QProgressBar* bar() const { return m_bar; }
    QTimer* timer() const { return m_timer; }

    int tickMs = 0; // timer interval of the running bar
    int ticks = 0;  // 0 to 100

private:
    void tick();

    QProgressBar* m_bar = nullptr;
    QTimer* m_timer = nullptr;
};
