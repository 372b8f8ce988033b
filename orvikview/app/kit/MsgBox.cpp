// Message-box seam: the real boxes and the replaceable handler.
#include "orvikview/app/kit/MsgBox.h"

#include <utility>

MsgBox::Handler& MsgBox::handler()
{
    // Starts empty, which show() takes to mean the real box; an Override built from an empty
    // handler thus brings the real box back for its scope.
    static Handler g_handler;
    return g_handler;
}

MsgBox::Override::Override(Handler h) : m_previous(std::exchange(MsgBox::handler(), std::move(h))) {}

MsgBox::Override::~Override()
{
    MsgBox::handler() = std::move(m_previous);
}

namespace {

// Leaves buttons at Ok, defaultButton at NoButton and the style sheet empty; question() overwrites
// those three afterwards.
MsgBox::Request plainRequest(MsgBox::Kind kind, QWidget* parent, const QString& title, const QString& text)
{
    MsgBox::Request r;
    r.kind = kind;
    r.parent = parent;
    r.title = title;
    r.text = text;
    return r;
}

} // namespace

int MsgBox::critical(QWidget* parent, const QString& title, const QString& text)
{
    return show(plainRequest(Kind::Critical, parent, title, text));
}

int MsgBox::warning(QWidget* parent, const QString& title, const QString& text)
{
    return show(plainRequest(Kind::Warning, parent, title, text));
}

int MsgBox::information(QWidget* parent, const QString& title, const QString& text)
{
    return show(plainRequest(Kind::Information, parent, title, text));
}

int MsgBox::question(QWidget* parent, const QString& title, const QString& text, QMessageBox::StandardButtons buttons,
                     QMessageBox::StandardButton defaultButton, const QString& styleSheet)
{
    Request r = plainRequest(Kind::Question, parent, title, text);
    r.buttons = buttons;
    r.defaultButton = defaultButton;
    r.styleSheet = styleSheet;
    return show(r);
}

int MsgBox::show(const Request& request)
{
    // This refers to the live handler, not a copy, so a handler must not install or remove an
    // Override while it is running.
    const Handler& h = handler();
    return h ? h(request) : showReal(request);
}

int MsgBox::showReal(const Request& request)
{
    // Questions are plain boxes: the GUI's dark confirmation box carries no icon.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Without a default case the compiler can warn when a new Kind is not handled here.
    switch (request.kind) {
        case Kind::Critical: icon = QMessageBox::Critical; break;
        case Kind::Warning: icon = QMessageBox::Warning; break;
        case Kind::Information: icon = QMessageBox::Information; break;
        case Kind::Question: icon = QMessageBox::NoIcon; break;
    }
    QMessageBox box(icon, request.title, request.text, request.buttons, request.parent);
    // With NoButton the choice of default is left to QMessageBox.
    if (request.defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(request.defaultButton);
    if (!request.styleSheet.isEmpty())
        box.setStyleSheet(request.styleSheet);
    // Blocks in a nested event loop until the box closes. Timers and queued signals still run
    // meanwhile, so callers should recheck state they read before the call.
    return box.exec();
}
