// Reading back what the report renderer writes: PDF text through poppler-utils, XLSX cells and ODT parts through unzip.
#pragma once

#include <QByteArray>
#include <QGuiApplication>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QXmlStreamReader>

#include <vector>

// The one QGuiApplication of a report test program (fonts need it; offscreen needs no display).
inline QGuiApplication& GuiTestApplication()
{
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication application(argc, argv);
    return application;
}

// A tool's standard output, or an empty text with the reason in error.
inline QByteArray RunTool(const QString& program, const QStringList& arguments, QString* error = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (error) *error = program + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAllStandardError()) + process.errorString();
        return {};
    }
    return process.readAllStandardOutput();
}

// The text of every page of a PDF, laid out as on the page, one entry per page.
inline QStringList PdfPages(const QString& pdf)
{
    const QString text = QString::fromUtf8(RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}));
    QStringList pages = text.split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

// A word of a PDF page and its box in points from the page's top-left corner.
struct TPdfWord {
    int Page = 0;
    QString Text;
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
};

inline std::vector<TPdfWord> PdfWords(const QString& pdf)
{
    const QByteArray html = RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    std::vector<TPdfWord> words;
    QXmlStreamReader xml(html);
    int page = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QLatin1String("page")) ++page;
        if (xml.name() != QLatin1String("word")) continue;
        TPdfWord word;
        word.Page = page;
        const auto a = xml.attributes();
        word.Left = a.value(QLatin1String("xMin")).toDouble();
        word.Top = a.value(QLatin1String("yMin")).toDouble();
        word.Right = a.value(QLatin1String("xMax")).toDouble();
        word.Bottom = a.value(QLatin1String("yMax")).toDouble();
        word.Text = xml.readElementText();
        words.push_back(word);
    }
    return words;
}

inline QByteArray ZipPart(const QString& zip, const QString& part, QString* error = nullptr)
{
    return RunTool(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, part}, error);
}

// The cells of the first worksheet of an XLSX file by reference ("A1"): numbers as doubles,
// texts (shared or inline) as strings.
inline QMap<QString, QVariant> XlsxCells(const QString& xlsx)
{
    QStringList shared;
    {
        QXmlStreamReader xml(ZipPart(xlsx, QStringLiteral("xl/sharedStrings.xml")));
        QString current;
        bool inItem = false;
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::StartElement && xml.name() == QLatin1String("si")) { inItem = true; current.clear(); }
            else if (token == QXmlStreamReader::StartElement && xml.name() == QLatin1String("t") && inItem) current += xml.readElementText();
            else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("si")) { shared << current; inItem = false; }
        }
    }
    QMap<QString, QVariant> cells;
    QXmlStreamReader xml(ZipPart(xlsx, QStringLiteral("xl/worksheets/sheet1.xml")));
    QString reference, type;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QLatin1String("c")) {
            reference = xml.attributes().value(QLatin1String("r")).toString();
            type = xml.attributes().value(QLatin1String("t")).toString();
        } else if (xml.name() == QLatin1String("v")) {
            const QString value = xml.readElementText();
            if (type == QLatin1String("s")) cells[reference] = shared.value(value.toInt());
            else if (type.isEmpty() || type == QLatin1String("n")) cells[reference] = value.toDouble();
            else cells[reference] = value;
        } else if (xml.name() == QLatin1String("t") && type == QLatin1String("inlineStr")) {
            cells[reference] = xml.readElementText();
        }
    }
    return cells;
}
