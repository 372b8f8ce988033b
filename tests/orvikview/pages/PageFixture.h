// Fixtures of the first-line device-page tests: a shown page with every signal recorded, and a
// page in the program's theme filled like the main window fills it, for the pictures.
#pragma once

#include "orvikview/app/kit/PanelLockCode.h"
#include "orvikview/views/viewBtnlist.h"
#include "tests/orvikview/ProgramLook.h"
#include "tests/orvikview/pages/PageFlows.h"

#include <QFrame>
#include <QMetaMethod>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringList>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace pagetest {

// Every signal the page emitted, by name, in order of arrival.
struct AllSignals {
    explicit AllSignals(QObject* page)
    {
        const QMetaObject* mo = page->metaObject();
        for (int i = QWidget::staticMetaObject.methodCount(); i < mo->methodCount(); ++i) {
            const QMetaMethod m = mo->method(i);
            if (m.methodType() != QMetaMethod::Signal)
                continue;
            auto spy = std::make_shared<QSignalSpy>(page, ("2" + m.methodSignature()).constData());
            spies.push_back({QString::fromLatin1(m.name()), spy});
        }
    }
    int total() const
    {
        int n = 0;
        for (const auto& s : spies)
            n += s.second->count();
        return n;
    }
    QSignalSpy& operator[](const char* name)
    {
        for (auto& s : spies)
            if (s.first == QLatin1String(name))
                return *s.second;
        ADD_FAILURE() << "no signal " << name;
        return *spies.front().second;
    }
    std::vector<std::pair<QString, std::shared_ptr<QSignalSpy>>> spies;
};

// The signals and the number of slots a page declares beyond QWidget, in meta-object order.
inline QStringList declaredSignals(const QObject* page, int* slotCount)
{
    QStringList names;
    *slotCount = 0;
    const QMetaObject* mo = page->metaObject();
    for (int i = QWidget::staticMetaObject.methodCount(); i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        if (m.methodType() == QMetaMethod::Signal)
            names << QString::fromLatin1(m.name());
        else if (m.methodType() == QMetaMethod::Slot)
            ++*slotCount;
    }
    return names;
}

// A page of type Page, shown at `size`, whose panel lock takes "1234".
template <class Page>
class PageTest : public ::testing::Test
{
protected:
    explicit PageTest(QSize size) : m_size(size) {}

    void SetUp() override
    {
        guiTestApp();
        m_previousReader =
            PanelLockCode::setReader([] { return PanelLockCode::make("1234", QStringLiteral("5e6f708192a3b4c5")); });
        page = std::make_unique<Page>();
        page->resize(m_size);
        page->show();
        page->grab();
        sig = std::make_unique<AllSignals>(page.get());
    }
    void TearDown() override
    {
        sig.reset();
        page.reset();
        PanelLockCode::setReader(m_previousReader);
    }
    void unlock()
    {
        answerModals({typeCode("1234")});
        page->unlockPanel();
    }
    bool shown(QWidget* w) const { return w->isVisibleTo(page.get()); }

    std::unique_ptr<Page> page;
    std::unique_ptr<AllSignals> sig;
    PanelLockCode::Reader m_previousReader;

private:
    QSize m_size;
};

// A page of type Page in the program's theme, inside a host named like the main window, at the
// size of the main window's page area on a 1080p screen; fill() sends what the page builder sends.
template <class Page>
class PageScreenshotTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { useProgramTheme(); }
    static void TearDownTestSuite() { guiTestApp().setStyleSheet(QString()); }

    void SetUp() override
    {
        m_previousReader = PanelLockCode::setReader([] { return PanelLockCode::make("1234", "1f2e3d4c5b6a7988"); });
        host = std::make_unique<QFrame>();
        host->setObjectName(QStringLiteral("MainWnd")); // where the theme colours the pages
        auto* lay = new QVBoxLayout(host.get());
        lay->setContentsMargins(0, 0, 0, 0);
        page = new Page(host.get());
        lay->addWidget(page);
        host->resize(1300, 960);
        fill();
        host->show();
        page->grab();
    }
    void TearDown() override
    {
        host.reset();
        PanelLockCode::setReader(m_previousReader);
    }

    // What the main window's page builder sends for a unit, in its order.
    virtual void fill() = 0;

    void unlock()
    {
        answerModals({typeCode("1234")});
        page->unlockPanel();
    }
    void block(uint8_t id)
    {
        emit page->blockButtons()->button(id)->released();
        page->grab();
    }
    // The page with a window of it (dialog, popup) painted where it sits.
    QImage withWindow(QWidget* window)
    {
        QImage img = page->grab().toImage();
        QPainter p(&img);
        p.drawPixmap(page->mapFromGlobal(window->mapToGlobal(QPoint(0, 0))), window->grab());
        return img;
    }

    std::unique_ptr<QFrame> host;
    Page* page = nullptr;
    PanelLockCode::Reader m_previousReader;
};

} // namespace pagetest
