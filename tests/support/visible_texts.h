// What a person reads in a window, for the language tests: every text of its widgets, actions, grids and charts.
#pragma once

#include "ts_check.h"   // HoldsChineseScript, the script the build's check refuses in a translation

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QBarCategoryAxis>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLegendMarker>
#include <QLineEdit>
#include <QMenu>
#include <QPieSeries>
#include <QPieSlice>
#include <QTabWidget>
#include <QTranslator>
#include <QWidget>

// Every text shown by the widget and its children, each as "object (class): text".
inline QStringList VisibleTexts(const QWidget& root)
{
    // Entries come in a fixed order: the root widget first, then its descendants in findChildren
    // order, then the actions. Each non-empty text gives one entry, and duplicates are kept.
    QStringList texts;
    // Empty texts are skipped, so a widget without a title or tool tip adds nothing. The "object
    // (class): " prefix lets a failing language test point at the widget; an unnamed object gives
    // entries such as " (QLabel): text".
    const auto add = [&texts](const QObject& object, const QString& text) {
        if (!text.isEmpty())
            texts << object.objectName() + QStringLiteral(" (") + QLatin1String(object.metaObject()->className()) + QStringLiteral("): ") + text;
    };
    QList<QWidget*> widgets = root.findChildren<QWidget*>();
    // findChildren returns descendants only, so the root is put in front to read its own window
    // title and tool tip too. The const_cast only fits the list's pointer type; nothing is changed
    // through it.
    widgets.prepend(const_cast<QWidget*>(&root));
    for (const QWidget* widget : widgets) {
        add(*widget, widget->windowTitle());
        add(*widget, widget->toolTip());
        if (const auto* label = qobject_cast<const QLabel*>(widget)) add(*label, label->text());
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) add(*button, button->text());
        if (const auto* line = qobject_cast<const QLineEdit*>(widget)) add(*line, line->placeholderText());
        if (const auto* group = qobject_cast<const QGroupBox*>(widget)) add(*group, group->title());
        if (const auto* menu = qobject_cast<const QMenu*>(widget)) add(*menu, menu->title());
        // Every item of a combo box is read, not just the current one, since a closed list still
        // holds texts a person can open.
        if (const auto* box = qobject_cast<const QComboBox*>(widget))
            for (int i = 0; i < box->count(); ++i) add(*box, box->itemText(i));
        if (const auto* tabs = qobject_cast<const QTabWidget*>(widget))
            for (int i = 0; i < tabs->count(); ++i) add(*tabs, tabs->tabText(i));
        // For item views, each column's header and every cell's display text and tool tip are
        // read. rowCount() without a parent counts top-level rows only, so rows nested under tree
        // items are not read.
        if (const auto* view = qobject_cast<const QAbstractItemView*>(widget); view != nullptr && view->model() != nullptr) {
            const QAbstractItemModel& model = *view->model();
            for (int column = 0; column < model.columnCount(); ++column) {
                // Only horizontal headers are read; vertical header texts are not collected.
                add(*view, model.headerData(column, Qt::Horizontal).toString());
                for (int row = 0; row < model.rowCount(); ++row) {
                    add(*view, model.index(row, column).data().toString());
                    add(*view, model.index(row, column).data(Qt::ToolTipRole).toString());
                }
            }
        }
        // Charts give their title, series names, pie slice labels, the legend markers when the
        // legend is visible, axis titles and category labels.
        if (const auto* chartView = qobject_cast<const QChartView*>(widget); chartView != nullptr && chartView->chart() != nullptr) {
            const QChart& chart = *chartView->chart();
            add(*chartView, chart.title());
            for (const QAbstractSeries* series : chart.series()) {
                add(*chartView, series->name());
                if (const auto* pie = qobject_cast<const QPieSeries*>(series))
                    for (const QPieSlice* slice : pie->slices()) add(*chartView, slice->label());
            }
            // Qt's legend where a chart shows it; the pies' own legend is an item view, read above.
            if (chart.legend()->isVisible())
                for (const QLegendMarker* marker : chart.legend()->markers()) add(*chartView, marker->label());
            // Value axes give only their title. Category axes also give every label, read through
            // categoriesLabels() or categories(), whichever matches the axis class.
            for (QAbstractAxis* axis : chart.axes()) {
                add(*chartView, axis->titleText());
                if (auto* categories = qobject_cast<QCategoryAxis*>(axis))
                    for (const QString& label : categories->categoriesLabels()) add(*chartView, label);
                if (auto* categories = qobject_cast<QBarCategoryAxis*>(axis))
                    for (const QString& label : categories->categories()) add(*chartView, label);
            }
        }
    }
    // Only actions that are QObject descendants of the root are found; their texts and tool tips
    // appear after every widget's.
    for (const QAction* action : root.findChildren<QAction*>()) {
        add(*action, action->text());
        add(*action, action->toolTip());
    }
    return texts;
}

// The texts among them still in Chinese script.
inline QStringList ChineseTexts(const QStringList& texts)
{
    // Whole entries are kept with their prefix, so a failing test shows which widget still holds
    // the text. The script check runs on the object name and class name as well.
    QStringList chinese;
    for (const QString& text : texts)
        if (HoldsChineseScript(text)) chinese << text;
    return chinese;
}

// The programs' English translation, from the build's folder, for as long as it lives.
class TEnglishTexts {
public:
    // The translator is installed application-wide only when the file loads. Otherwise nothing
    // changes and Loaded() is false, which lets a test tell a missing translation from
    // untranslated texts.
    TEnglishTexts()
    {
        loaded_ = translator_.load(QStringLiteral("traf_en"), QStringLiteral(TRAF_TRANSLATIONS_DIR));
        if (loaded_) QCoreApplication::installTranslator(&translator_);
    }
    // Removing it again lets later tests in the same program see the untranslated texts.
    ~TEnglishTexts()
    {
        if (loaded_) QCoreApplication::removeTranslator(&translator_);
    }
    // The translator is installed by the address of this object's member, so the object is neither
    // copied nor assigned.
    TEnglishTexts(const TEnglishTexts&) = delete;
    TEnglishTexts& operator=(const TEnglishTexts&) = delete;
    bool Loaded() const { return loaded_; }

private:
    // The translator must outlive its installation, which the destructor above ends.
    QTranslator translator_;
    bool loaded_ = false;
};
