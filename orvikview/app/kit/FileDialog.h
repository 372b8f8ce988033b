// File-chooser seam: every open/save file dialog of the GUI goes through here so tests can answer it.
//
// The default handler runs the real QFileDialog. A test installs its own handler for the length
// of a scope, records the request and returns the path it wants "chosen" (empty: cancelled):
//
//     FileDialog::Override answer([&](const FileDialog::Request& r) { return dir.filePath("taps.txt"); });
//     ... code that would ask for a file ...   // returns at once with that path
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

    struct Request {
        Kind kind = Kind::Open;
        QWidget* parent = nullptr;
        QString caption;
        QString dir;
        QString filter;
    };

    // Returns the chosen path, or an empty string when cancelled.
    using Handler = std::function<QString(const Request&)>;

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

    static QString show(const Request& request);
    // The handler that runs a real dialog.
    static QString showReal(const Request& request);

private:
    static Handler& handler();
};
