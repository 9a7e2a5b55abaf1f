#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

// SplitParams the plain way, for checking the fast one: the text up to its first NUL, cut at
// every CR LF, CR or LF, less the empty rest after the last break.
inline QStringList PlainSplit(const QString& text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    QStringList items = text.left(nul < 0 ? text.size() : nul)
                            .split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    if (items.last().isEmpty())
        items.removeLast();
    return items;
}
