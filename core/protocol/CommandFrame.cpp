#include "core/protocol/CommandFrame.h"

#include <QStringDecoder>

#include <cstring>

namespace {

const QString ParamMark = QStringLiteral("{p}");
const QString EndMark = QStringLiteral("{pe>");

} // namespace

QByteArray CommandFrame::StripLineEnd(const QByteArray& text)
{
    if (text.size() > 1 && text.endsWith("\r\n"))
        return text.left(text.size() - 2);
    return text;
}

QString CommandFrame::StripLineEnd(const QString& text)
{
    if (text.size() > 1 && text.endsWith(QLatin1String("\r\n")))
        return text.left(text.size() - 2);
    return text;
}

int CommandFrame::CommandOf(const QString& trimmedLine)
{
    // Decimal only: no base prefixes, no blanks, at least one digit after the sign.
    const QStringView head = QStringView(trimmedLine).left(4);
    qsizetype i = 0;
    bool negative = false;
    if (i < head.size() && (head[i] == u'+' || head[i] == u'-')) {
        negative = head[i] == u'-';
        ++i;
    }
    if (i == head.size())
        return CMD_INVALID;
    int value = 0;
    for (; i < head.size(); ++i) {
        const char16_t c = head[i].unicode();
        if (c < u'0' || c > u'9')
            return CMD_INVALID;
        value = value * 10 + (c - u'0');
    }
    return negative ? -value : value;
}

QString CommandFrame::ParamsOf(const QString& trimmedLine)
{
    const qsizetype end = trimmedLine.indexOf(EndMark);
    if (end < 0)
        return {};
    const qsizetype open = trimmedLine.indexOf(u'<');
    QString params;
    if (open < 0)
        params = trimmedLine.left(end);
    else if (open < end)
        params = trimmedLine.mid(open + 1, end - open - 1);
    else
        return {};
    return params.replace(ParamMark, QStringLiteral("\r"));
}

CommandFrame::ParamList CommandFrame::SplitParams(const QString& paramText)
{
    ParamList items;
    const QChar* p = paramText.constData();
    const QChar* const end = p + paramText.size();
    const QChar* start = p;
    while (p != end && p->unicode() != 0) {
        const char16_t c = p->unicode();
        if (c == u'\r' || c == u'\n') {
            items.append(QString(start, p - start));
            ++p;
            if (c == u'\r' && p != end && p->unicode() == u'\n')
                ++p;
            start = p;
        } else {
            ++p;
        }
    }
    if (p != start)
        items.append(QString(start, p - start));
    return items;
}

QString CommandFrame::JoinParams(const QStringList& params)
{
    QString text;
    for (const QString& p : params)
        text += p + ParamMark;
    return text;
}

QString CommandFrame::EscapeText(const QString& text)
{
    QString out = text;
    out.replace(u'\r', QStringLiteral("{r}"));
    out.replace(u'\n', QStringLiteral("{n}"));
    out.replace(u',', QStringLiteral("{c}"));
    return out;
}

QString CommandFrame::UnescapeText(const QString& text)
{
    QString out = text;
    out.replace(QStringLiteral("{r}"), QStringLiteral("\r"));
    out.replace(QStringLiteral("{n}"), QStringLiteral("\n"));
    out.replace(QStringLiteral("{c}"), QStringLiteral(","));
    return out;
}

QString CommandFrame::DecodeWire(const QByteArray& bytes)
{
    // Keep a leading BOM as a character: the bytes are data, not a document.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                    QStringConverter::Flag::ConvertInitialBom);
    QString text = utf8(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

QString CommandFrame::PreparedLine(const QByteArray& piece)
{
    const char* data = piece.constData();
    const void* nul = std::memchr(data, 0, size_t(piece.size()));
    qsizetype size = nul ? static_cast<const char*>(nul) - data : piece.size();
    if (size > 1 && data[size - 2] == '\r' && data[size - 1] == '\n')
        size -= 2;
    qsizetype first = 0;
    while (first < size && static_cast<unsigned char>(data[first]) <= 32)
        ++first;
    return DecodeWire(QByteArray::fromRawData(data + first, size - first));
}

CommandFrame::Line CommandFrame::ParseLine(const QByteArray& piece)
{
    const QString trimmed = PreparedLine(piece);
    return Line{CommandOf(trimmed), ParamsOf(trimmed)};
}

QByteArray CommandFrame::BuildFrame(int command, const QString& params)
{
    QByteArray frame("  ");
    frame += QByteArray::number(command);
    frame += '<';
    frame += params.toUtf8();
    frame += "{pe>\r\n";
    return frame;
}
