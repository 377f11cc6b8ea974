// Controls the statistics windows share: the toolbars' date box and buttons, the pie strip below the grid.
#pragma once

#include <QDateEdit>
#include <QToolButton>

class QVBoxLayout;
class TStatisticsPie;

// A date box showing today as "yyyy/MM/dd", the form ov_traffic stores, with a calendar popup.
QDateEdit* DateBox(QWidget* parent, const char* name);

// A flat toolbar button of at least 87 by 23 pixels.
QToolButton* ToolButton(QWidget* parent, const char* name, const QString& caption);

// The strip below a grid, 243 pixels high: empty panels of the given widths on both sides of the
// pie. Added to `layout`; the pie is returned.
TStatisticsPie* PieStrip(QWidget* parent, QVBoxLayout& layout, const QString& title, int leftPanel, int rightPanel);
