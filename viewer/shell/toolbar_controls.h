// Controls the statistics windows' toolbars share: the date box with its calendar popup.
#pragma once

#include <QDateEdit>

// A date box showing today as "yyyy/MM/dd", the form ov_traffic stores, with a calendar popup.
QDateEdit* DateBox(QWidget* parent, const char* name);
