// The frame every small dialog shares: a raised panel filling the dialog edge to edge.
#pragma once

#include <QDialog>

class QFrame;
class QGridLayout;
class QTableWidget;

// Builds the outer grid layout (spacing 0, margins 0) with the QFrame "frame" in it.
QFrame* makeDialogFrame(QDialog* dialog);
// The grid inside the frame, spacing 0 and margins 0, under the dialog's own layout name.
QGridLayout* makeFrameGrid(QFrame* frame, const char* objectName);
// The frame holding a single read-only table whose columns share the width.
QTableWidget* makeDialogTable(QDialog* dialog);
// Offers the minimise and maximise buttons, then takes away those in `hidden`.
void setDialogButtons(QDialog* dialog, Qt::WindowFlags hidden);
