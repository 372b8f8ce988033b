// "Copy View" dialog of the LN page: the operator picks the destination channels and the parameter
// groups of a channel copy; the page reads the choice after run() and performs the copy.
#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <set>

class QQuickWidget;

namespace Ui {
class dlgTovikLnCopy;
}

class dlgTovikLnCopy : public QDialog
{
    Q_OBJECT

public:
    static const char* const kPage; // "qrc:/qjs/tovikLnCopy.qml"

    // page: a seam for tests of a page that does not load; the program always uses kPage.
    explicit dlgTovikLnCopy(QWidget* parent = nullptr, const QUrl& page = QUrl(QString::fromLatin1(kPage)));
    ~dlgTovikLnCopy() override;

    // Page properties; without a loaded page each logs a warning and does nothing.
    void setTitle(const QString& title);
    void setModuleList(const QVariantList& modules);
    void setInDir(bool inDir);
    void setButtonCount(int count);

    // Clears the result, then shows the dialog modally until Copy or close.
    void run();

    QQuickWidget* quickWidget() const { return m_quickWidget; }

public slots:
    void onCopy();
    void onChannelClicked(int id, bool flag);
    void onMoudleClicked(int id, bool flag);

private:
    void setPageProperty(const char* name, const QVariant& value);

    Ui::dlgTovikLnCopy* m_form;
    QQuickWidget* m_quickWidget = nullptr;

public:
    // Result of the last run: Copy pressed, chosen channels (0-based), chosen groups (0-based).
    bool m_accepted = false;
    std::set<int> m_channels;
    std::set<int> m_modules;
};
