// The check that every text of a Qt translation file has a finished translation in the language's own script.
#pragma once

#include <QByteArray>
#include <QStringList>

// One line per problem: a message whose translation is unfinished or empty, or still holds Chinese
// script (a translation into English that was not done), or a file that is not a translation
// file. Messages the sources no longer use (vanished, obsolete) are not looked at.
QStringList TranslationProblems(const QByteArray& tsFile);

// Whether a text holds Chinese script: the ideographs, their punctuation and the full-width forms.
bool HoldsChineseScript(const QString& text);
