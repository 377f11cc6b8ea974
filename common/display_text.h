// Stored texts as the windows, reports and spreadsheet exports show them: bidirectional control marks made visible.
#pragma once

#include <QString>

// A name (host, service, address) as every grid, chart legend, tooltip, printed report and CSV,
// XLSX or PDF export shows it: each bidirectional embedding, override or isolate mark (U+202A to
// U+202E, U+2066 to U+2069) and each directional mark (U+200E, U+200F, U+061C) written as
// "<U+202E>", so that a name cannot reorder what is drawn after it ("gpj.exe" shown as "exe.jpg").
// Everything else stays as it is; JSON keeps the raw text.
QString DisplayText(const QString& text);
