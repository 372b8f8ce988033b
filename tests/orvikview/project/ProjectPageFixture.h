// The project page on a temporary store, shown offscreen, with the device headers, mouse gestures
// on its canvas and the boxes it asks for that its tests and its pictures share.
#pragma once

#include "common/AppConfig.h"
#include "orvikview/app/kit/FamilyLookup.h"
#include "orvikview/app/kit/GuiLog.h"
#include "orvikview/app/kit/MsgBox.h"
#include "orvikview/app/shell/DeviceFamilies.h"
#include "orvikview/controls/ColorPalette.h"
#include "orvikview/project/adb.h"
#include "orvikview/project/dlgCreateLineArray.h"
#include "orvikview/project/dlgLoadArrays.h"
#include "orvikview/project/machTreeWidget.h"
#include "orvikview/project/sViewProject.h"
#include "orvikview/project/xGraphicsView.h"
#include "orvikview/project/xImageTextItem.h"
#include "orvikview/project/xSpeakerLineArrayItem.h"
#include "tests/orvikview/GuiTestApp.h"
#include "tests/support/TempFolderTest.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace projectpage {

inline kyv::devheader_ptr device(const std::string& ty1, const std::string& ty2, const std::string& addr,
                                 const std::string& name, uint8_t stat = 2)
{
    kyv::devheader_ptr h = kyv::dev_headers::create();
    h->ty1 = ty1;
    h->ty2 = ty2;
    h->addr = addr;
    h->name = name;
    h->stat = stat;
    h->vir = false;
    return h;
}

inline kyv::devheader_ptr speaker61(const std::string& addr, const std::string& name, uint8_t stat = 2)
{
    return device("Speaker", "TQ61W", addr, name, stat);
}

class ProjectPageTest : public TempFolderTest
{
protected:
    explicit ProjectPageTest(std::string tag = "project_page") : TempFolderTest(std::move(tag)) {}

    void SetUp() override
    {
        guiTestApp();
        TempFolderTest::SetUp();
        AppConfig::instance().setLang(1);
        fillColorPalette(16);
        adb::setRoot(m_dir + "/adb");
        // The window installs the family table; the page alone needs it as well.
        FamilyLookup::install(&DeviceFamilies::lookup());
        m_previousSink = GuiLog::setSink([this](int level, const QString& text) { logs.emplace_back(level, text); });
        testing::internal::CaptureStdout(); // the store's own notes
        page = std::make_unique<sViewProject>();
        testing::internal::GetCapturedStdout();
        page->resize(1600, 900);
        page->show();
        page->grab();
    }

    void TearDown() override
    {
        testing::internal::CaptureStdout();
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        testing::internal::GetCapturedStdout();
        GuiLog::setSink(m_previousSink);
        adb::setRoot("./adb");
        TempFolderTest::TearDown();
    }

    xGraphicsView* view() { return page->canvas(); }

    // --- canvas gestures, with the button held while moving ---
    QPoint at(QPointF scenePos) { return view()->mapFromScene(scenePos); }
    void mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent e(type, pos, view()->viewport()->mapToGlobal(pos), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(view()->viewport(), &e);
    }
    void click(QPointF scenePos)
    {
        mouse(QEvent::MouseButtonPress, at(scenePos), Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, at(scenePos), Qt::LeftButton, Qt::NoButton);
    }
    void doubleClick(QPointF scenePos)
    {
        click(scenePos);
        mouse(QEvent::MouseButtonDblClick, at(scenePos), Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, at(scenePos), Qt::LeftButton, Qt::NoButton);
    }
    void drag(QPointF from, QPointF to)
    {
        mouse(QEvent::MouseButtonPress, at(from), Qt::LeftButton, Qt::LeftButton);
        const QPointF step = (to - from) / 4;
        // Each move is painted before the next event, as under the event loop: the scene maps the
        // release with the transforms its last paint brought up to date.
        for (int i = 1; i <= 4; ++i) {
            mouse(QEvent::MouseMove, at(from + step * i), Qt::NoButton, Qt::LeftButton);
            QCoreApplication::processEvents();
        }
        mouse(QEvent::MouseButtonRelease, at(to), Qt::LeftButton, Qt::NoButton);
    }

    // --- devices and arrays ---
    xImageTextItem* report(const kyv::devheader_ptr& header)
    {
        page->add_new_device(header);
        return page->iconOf(header->composeAddr());
    }
    // The icon's centre in scene coordinates.
    static QPointF centreOf(const QGraphicsItem* item) { return item->mapToScene(item->boundingRect().center()); }
    // A unit box's centre, away from its mute and LED squares.
    static QPointF unitCentre(const xSpeakerLineArrayItem* array, int unit)
    {
        const QRectF box = array->unit(unit)->box;
        return array->mapToScene(QPointF(box.center().x() - 20, box.center().y()));
    }
    // Drops the icon on the unit as the operator does: a drag from its centre.
    void dropOnUnit(xImageTextItem* icon, const xSpeakerLineArrayItem* array, int unit)
    {
        drag(centreOf(icon), unitCentre(array, unit));
    }

    // Runs Create Array with that name and count through the dialog.
    void createThroughDialog(const QString& name, int count, bool confirm = true)
    {
        whenModalShown([name, count, confirm](QWidget* w) {
            auto* d = qobject_cast<dlgCreateLineArray*>(w);
            ASSERT_NE(d, nullptr);
            d->nameEdit()->setText(name);
            d->countBox()->setCurrentIndex(count - 1);
            (confirm ? d->okButton() : d->cancelButton())->click();
        });
        page->createArray();
    }
    // Runs Load Array choosing that name.
    void loadThroughDialog(const QString& name)
    {
        whenModalShown([name](QWidget* w) {
            auto* d = qobject_cast<dlgLoadArrays*>(w);
            ASSERT_NE(d, nullptr);
            d->nameBox()->setCurrentText(name);
            d->okButton()->click();
        });
        page->loadArray();
    }
    xSpeakerLineArrayItem* arrayNamed(const QString& name)
    {
        for (xSpeakerLineArrayItem* a : page->placedArrays())
            if (a->name() == name)
                return a;
        return nullptr;
    }
    xSpeakerLineArrayItem* createArray(const QString& name, int count)
    {
        createThroughDialog(name, count);
        return arrayNamed(name);
    }

    bool logged(const QString& part) const
    {
        for (const auto& [level, text] : logs)
            if (text.contains(part))
                return true;
        return false;
    }

    std::unique_ptr<sViewProject> page;
    std::vector<std::pair<int, QString>> logs;

private:
    GuiLog::Sink m_previousSink;
};

} // namespace projectpage
