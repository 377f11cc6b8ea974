// ts_check FILE.ts: fails the build, naming each text, when a text has no finished translation.
#include "ts_check.h"

#include <QFile>

#include <cstdio>

// Returns 2 for wrong usage, 1 for an unreadable file or any problem, and 0 only when the list is
// empty.
int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: ts_check FILE.ts\n");
        return 2;
    }
    // The argument is decoded with the local 8-bit encoding, the way the shell passed it.
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "ts_check: cannot read %s\n", argv[1]);
        return 1;
    }
    const QStringList problems = TranslationProblems(file.readAll());
    // Each problem goes to stderr prefixed with the file's name, and the summary follows it.
    for (const QString& problem : problems) std::fprintf(stderr, "%s: %s\n", argv[1], problem.toUtf8().constData());
    if (!problems.isEmpty())
        std::fprintf(stderr, "ts_check: %lld text(s) without a finished translation; run `cmake --build BUILD --target update_translations`, "
                             "then translate them in translations/traf_en.ts\n",
                     static_cast<long long>(problems.size()));
    return problems.isEmpty() ? 0 : 1;
}
