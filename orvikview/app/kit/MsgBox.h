// Message-box seam: every modal QMessageBox of the GUI goes through here so tests can answer it.
//
// The default handler builds and runs a real QMessageBox. A test installs its own handler for
// the length of a scope, records the request and returns the button it wants "pressed":
//
//     std::vector<MsgBox::Request> seen;
//     MsgBox::Override answer([&](const MsgBox::Request& r) { seen.push_back(r); return QMessageBox::Ok; });
//     ... code that would show a box ...   // returns at once with QMessageBox::Ok
//
// Overrides nest; the destructor restores the handler that was active before. GUI thread only.
#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

class MsgBox
{
public:
    enum class Kind { Critical, Warning, Information, Question };

    // Everything a box would show; a test handler reads these.
    struct Request {
        Kind kind = Kind::Information;
        QWidget* parent = nullptr;
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons = QMessageBox::Ok;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        QString styleSheet;
    };

    // Returns the standard button pressed (QMessageBox::StandardButton as int).
    using Handler = std::function<int(const Request&)>;

    // Installs a handler for its own lifetime, then puts the previous one back.
    class Override
    {
    public:
        explicit Override(Handler handler);
        ~Override();
        Override(const Override&) = delete;
        Override& operator=(const Override&) = delete;

    private:
        Handler m_previous;
    };

    // Plain boxes with a single Ok button.
    static int critical(QWidget* parent, const QString& title, const QString& text);
    static int warning(QWidget* parent, const QString& title, const QString& text);
    static int information(QWidget* parent, const QString& title, const QString& text);

    // A question with the given buttons; returns the one pressed.
    static int question(QWidget* parent, const QString& title, const QString& text,
                        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton,
                        const QString& styleSheet = QString());

    // Shows the request through the current handler.
    static int show(const Request& request);

    // The handler that builds a real box; what runs when no override is installed.
    static int showReal(const Request& request);

private:
    static Handler& handler();
};
