// Start-up and shut-down steps of the GUI program that main() runs around the event loop.
#pragma once

#include "platform/InstanceLock.h"
#include "platform/StaleProcesses.h"

#include <QByteArray>
#include <QFont>
#include <QSize>
#include <QString>
#include <QStringList>

class AppConfig;
class QWidget;

// The lock file of the single-instance check, in the working folder.
QString instanceLockPath(const QString& workingDir);

// Shows "orvikviews is running..." when the lock could not be taken (another instance holds it,
// or the lock file cannot be used) and returns true: the program then ends with 0.
// Needs the application object; the box goes through MsgBox.
bool refuseSecondInstance(platform::InstanceLock::Result lockResult);

// Absolute paths of this installation's backend executables.
QStringList backendExecutables(const QString& workingDir);

// Ends backends of this installation left over from an earlier run (same user, same executable
// files) and waits for them to be gone before anything new is started.
platform::StaleEndResult killStaleBackends(const QString& workingDir);

// Port of the local server: 6666, or the port of VELMORA_LINK_PORT (the variable that also moves
// the backends' end of the link, for process-level tests); an invalid value is reported and ignored.
quint16 linkPortFromEnvironment();
// The same rule over the variable's text; null text means the variable is not set.
quint16 linkPortFrom(const QByteArray& text, QString* error);

// "Segoe UI" 9 pt bold, antialiased: the application's default font; where that family is
// missing its stand-ins follow (fontFamilies).
QFont applicationFont();

// The size the window opens at: the stored size, an axis of no positive size taken as the
// default (800 x 600), each axis kept within the screen's available size (when known), so a
// stored 100000 x 100000 still gives a window that can paint. The layouts' floor applies after.
QSize startWindowSize(const QSize& stored, const QSize& available);

// Gives the top-level window its start size by the rule above (a size that had to change is
// logged). No fixed minimum is set: the layouts give the floor, at least the fixed LN panel page
// in the page stack (1045 x 557), so no page is laid out smaller than it is drawn for.
void placeWindow(QWidget& window, const QSize& stored, const QSize& available);

// The size stored at exit: an axis that covers 90 % or more of the screen (ratio computed in
// single precision) is stored as 800 (width) or 600 (height); each axis is judged alone.
QSize storedWindowSize(const QSize& window, const QSize& screen);

// Stores the size of the top-level window by the rule above into [app_w] and [app_h] and saves
// the settings; screen is the primary screen's size. Returns whether the file was written.
bool saveWindowState(const QSize& window, const QSize& screen, AppConfig& config);
