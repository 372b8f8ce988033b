// File-chooser seam.
#include "orvikview/app/kit/FileDialog.h"

#include <QFileDialog>

#include <utility>

FileDialog::Handler& FileDialog::handler()
{
    // Starts out as showReal, so show() calls it without testing for empty. An Override therefore
    // has to be given a callable handler.
    static Handler g_handler = &FileDialog::showReal;
    return g_handler;
}

// The exchange puts h in force and keeps the old handler in one step. Overrides must end in
// reverse order of creation, as scoped locals do, or a destructor puts back the wrong handler.
FileDialog::Override::Override(Handler h) : m_previous(std::exchange(FileDialog::handler(), std::move(h))) {}

FileDialog::Override::~Override()
{
    FileDialog::handler() = std::move(m_previous);
}

QString FileDialog::getOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    return show(Request{Kind::Open, parent, caption, dir, filter});
}

QString FileDialog::getSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    return show(Request{Kind::Save, parent, caption, dir, filter});
}

QString FileDialog::show(const Request& request)
{
    return handler()(request);
}

QString FileDialog::showReal(const Request& r)
{
    if (r.kind == Kind::Save)
        return QFileDialog::getSaveFileName(r.parent, r.caption, r.dir, r.filter);
    return QFileDialog::getOpenFileName(r.parent, r.caption, r.dir, r.filter);
}
