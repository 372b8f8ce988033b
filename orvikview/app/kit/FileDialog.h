// File-dialog seam: every open/save file dialog of the GUI goes through here so tests can answer.
//
// The default handler runs the real QFileDialog. A test installs its own handler for the length
// of a scope and returns the path it wants "chosen" (an empty path is a cancel):
//
//     FileDialog::Override pick([&](const FileDialog::Request& r) { return path; });
//
// Overrides nest; the destructor restores the handler that was active before. GUI thread only.
#pragma once

#include <QString>

#include <functional>

class QWidget;

class FileDialog
{
public:
    enum class Kind { Open, Save };

    // Everything the dialog would show; a test handler reads these.
    struct Request
    {
        Kind kind = Kind::Open;
        QWidget* parent = nullptr;
        QString caption;
        QString dir;
        QString filter;
    };

    // Returns the chosen path, empty when cancelled.
    using Handler = std::function<QString(const Request&)>;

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

    static QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
    static QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);

    // Runs the request through the current handler.
    static QString show(const Request& request);
    // The handler that runs a real dialog; what runs when no override is installed.
    static QString showReal(const Request& request);

private:
    static Handler& handler();
};
