// The GUI's one Qt Quick engine: created once at start-up, shared by every Qt Quick widget.
#pragma once

class QObject;
class QQmlEngine;

// Creates the engine into *slot unless it already holds one: owned by the program (not by QML),
// one garbage collection, the software scene graph for every Qt Quick window and the Qt Quick
// Controls style "Universal". Call it before the first Qt Quick window exists.
void initQmlEngine(QQmlEngine** slot, QObject* parent);

// The process-wide slot; null until initQmlEngine fills it.
QQmlEngine** qmlEngineSlot();
QQmlEngine* sharedQmlEngine();
