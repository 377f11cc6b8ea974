// Messages of the collector in the log's English and the interface's language.
#include "collector/notice.h"

#include <QCoreApplication>

namespace {

// Replaces %1 to %9 by the arguments in one pass, so that an argument holding "%2" stays as it
// is; a number without its argument stays too.
template <typename TForm>
QString Substitute(const QString& text, std::size_t count, TForm form)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('%') && i + 1 < text.size()) {
            const int number = text[i + 1].digitValue();
            if (number >= 1 && static_cast<std::size_t>(number) <= count) {
                result += form(static_cast<std::size_t>(number) - 1);
                ++i;
                continue;
            }
        }
        result += text[i];
    }
    return result;
}

} // namespace

TNotice& TNotice::Arg(const std::string& value)
{
    const QString text = QString::fromStdString(value);
    arguments_.push_back(TArgument{text, text});
    return *this;
}

TNotice& TNotice::Arg(const TNotice& part)
{
    arguments_.push_back(TArgument{QString::fromStdString(part.English()), part.Translated()});
    return *this;
}

std::string TNotice::English() const
{
    if (english_ == nullptr) return {};
    return Substitute(QString::fromUtf8(english_), arguments_.size(), [this](std::size_t i) { return arguments_[i].English; })
        .toStdString();
}

QString TNotice::Translated() const
{
    if (source_ == nullptr) return {};
    return Substitute(QCoreApplication::translate("TNotice", source_), arguments_.size(),
                      [this](std::size_t i) { return arguments_[i].Translated; });
}
