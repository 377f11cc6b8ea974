// A message of the collector in both of its forms: English for the headless log, the interface's language for the window.
#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

// The log of a collector without a window stays English in every language (scripts and people
// reading a service's journal rely on its lines); the window speaks the user's language. So a
// message is written once with both texts: `source` is the Chinese one, the source of the
// translation in the context "TNotice" (mark it with QT_TRANSLATE_NOOP("TNotice", ...) where it
// is written, so that the translation file knows it), `english` the log's. Both take %1 to %9
// for the arguments: texts that read the same in either (addresses, numbers, the texts of
// errors), or notices of their own, each taken in the form of the whole.
class TNotice {
public:
    TNotice() = default;
    TNotice(const char* source, const char* english) : source_(source), english_(english) {}

    TNotice& Arg(const std::string& value);
    TNotice& Arg(int64_t value) { return Arg(std::to_string(value)); }
    TNotice& Arg(const TNotice& part);

    bool Empty() const { return source_ == nullptr; }
    // The log's line.
    std::string English() const;
    // The line in the interface's language: the source through the installed translation.
    QString Translated() const;

private:
    struct TArgument {
        QString English;
        QString Translated;
    };

    const char* source_ = nullptr;
    const char* english_ = nullptr;
    std::vector<TArgument> arguments_;
};
