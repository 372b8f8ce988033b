// The frame every small dialog shares: a raised panel filling the dialog edge to edge.
#pragma once

class QDialog;
class QFrame;

// Builds the outer grid layout (spacing 0, margins 0) with the QFrame "frame" in it.
QFrame* makeDialogFrame(QDialog* dialog);
