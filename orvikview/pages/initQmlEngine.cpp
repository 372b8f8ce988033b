// The GUI's one Qt Quick engine: created once at start-up, shared by every Qt Quick widget.
#include "orvikview/pages/initQmlEngine.h"

#include <QObject>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace {
QQmlEngine* g_qmlEngine = nullptr;
}

void initQmlEngine(QQmlEngine** slot, QObject* parent)
{
    if (slot == nullptr || *slot != nullptr)
        return;
    auto* engine = new QQmlEngine(parent);
    *slot = engine;
    // The slot outlives the engine's parent only at exit; it must not point at a deleted engine.
    QObject::connect(engine, &QObject::destroyed, [slot, engine]() {
        if (*slot == engine)
            *slot = nullptr;
    });
    QQmlEngine::setObjectOwnership(engine, QQmlEngine::CppOwnership);
    engine->collectGarbage();
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    QQuickStyle::setStyle(QStringLiteral("Universal"));
}

QQmlEngine** qmlEngineSlot()
{
    return &g_qmlEngine;
}

QQmlEngine* sharedQmlEngine()
{
    return g_qmlEngine;
}
