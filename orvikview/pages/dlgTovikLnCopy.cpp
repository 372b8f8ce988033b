// "Copy View" dialog of the LN page: the operator picks the destination channels and the parameter
// groups of a channel copy; the page reads the choice after run() and performs the copy.
#include "orvikview/pages/dlgTovikLnCopy.h"

#include "orvikview/app/kit/GuiLog.h"
#include "orvikview/pages/PagesResources.h"
#include "orvikview/pages/initQmlEngine.h"
#include "ui_dlgTovikLnCopy.h"

#include <QCoreApplication>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWidget>
#include <QUrl>

namespace {

// A switch turned off takes its id out of the choice again.
void choose(std::set<int>& chosen, int id, bool on)
{
    if (on)
        chosen.insert(id);
    else
        chosen.erase(id);
}

} // namespace

const char* const dlgTovikLnCopy::kPage = "qrc:/qjs/tovikLnCopy.qml";

dlgTovikLnCopy::dlgTovikLnCopy(QWidget* parent, const QUrl& page) : QDialog(parent), m_form(new Ui::dlgTovikLnCopy)
{
    m_form->setupUi(this);
    setWindowTitle(QStringLiteral("Copy View"));
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);

    // Start-up creates the engine; a dialog built before that must still get the software
    // scene graph, which is chosen there and only counts before the first Qt Quick window.
    initQmlEngine(qmlEngineSlot(), QCoreApplication::instance());
    initPagesResources();

    m_quickWidget = new QQuickWidget(sharedQmlEngine(), this);
    m_quickWidget->setSource(page);
    m_quickWidget->setResizeMode(QQuickWidget::SizeRootObjectToView);
    m_form->horizontalLayout->addWidget(m_quickWidget);

    QQuickItem* root = m_quickWidget->rootObject();
    if (root == nullptr) {
        QStringList lines;
        for (const QQmlError& e : m_quickWidget->errors())
            lines << e.toString();
        GuiLog::error(QStringLiteral("Copy View: page %1 did not load: %2")
                          .arg(page.toString(), lines.join(QStringLiteral("; "))));
        return;
    }
    connect(root, SIGNAL(sigCopy()), this, SLOT(onCopy()));
    connect(root, SIGNAL(sigChannelClicked(int, bool)), this, SLOT(onChannelClicked(int, bool)));
    connect(root, SIGNAL(sigModuleClicked(int, bool)), this, SLOT(onMoudleClicked(int, bool)));
}

dlgTovikLnCopy::~dlgTovikLnCopy()
{
    delete m_form;
}

void dlgTovikLnCopy::setPageProperty(const char* name, const QVariant& value)
{
    QQuickItem* root = m_quickWidget->rootObject();
    if (root == nullptr) {
        GuiLog::warn(QStringLiteral("Copy View: no page to set %1 on").arg(QString::fromLatin1(name)));
        return;
    }
    root->setProperty(name, value);
}

void dlgTovikLnCopy::setTitle(const QString& title)
{
    setPageProperty("m_title", title);
}

void dlgTovikLnCopy::setModuleList(const QVariantList& modules)
{
    setPageProperty("m_moduleList", modules);
}

void dlgTovikLnCopy::setInDir(bool inDir)
{
    setPageProperty("m_isinDir", inDir);
}

void dlgTovikLnCopy::setButtonCount(int count)
{
    setPageProperty("m_buttonCount", count);
}

void dlgTovikLnCopy::run()
{
    m_accepted = false;
    m_channels.clear();
    m_modules.clear();
    exec();
}

void dlgTovikLnCopy::onCopy()
{
    m_accepted = true;
    close();
}

void dlgTovikLnCopy::onChannelClicked(int id, bool flag)
{
    choose(m_channels, id, flag);
}

void dlgTovikLnCopy::onMoudleClicked(int id, bool flag)
{
    choose(m_modules, id, flag);
}
