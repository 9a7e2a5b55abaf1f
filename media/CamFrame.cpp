/*
 * Reads and writes the cam links' line: frames are built here directly, while reading goes through
 * the TPar line helpers with ">" as the end mark. ReadCamLine yields the code and parameter text,
 * which CamViewerNameOf and the count readers then interpret.
 */
#include "media/CamFrame.h"

#include "core/ParserModule.h"

namespace {

// One entry for each code of KIV_CAM_CODES, its name the macro name stringized.
constexpr CamCodeEntry CodeTable[] = {
#define KIV_CAM_CODE_ENTRY(name, number) {name, #name},
    KIV_CAM_CODES(KIV_CAM_CODE_ENTRY)
#undef KIV_CAM_CODE_ENTRY
};

} // namespace

std::span<const CamCodeEntry> CamCodes()
{
    return CodeTable;
}

QString CamCodeName(int code)
{
    // Linear search; a code listed twice gives its first name.
    for (const CamCodeEntry& entry : CodeTable)
        if (entry.code == code)
            return QString::fromLatin1(entry.name);
    return {};
}

QByteArray BuildCamFrame(int code, const QString& params)
{
    QByteArray frame("  ");
    frame += QByteArray::number(code);
    frame += '<';
    frame += params.toUtf8();
    frame += ">\r\n";
    return frame;
}

QByteArray CamStripLineEnd(const QByteArray& text)
{
    return TPar::StripLineEnd(text);
}

int CamCommandOf(const QString& trimmedLine)
{
    return TPar::CommandOf(trimmedLine);
}

QString CamParamsOf(const QString& trimmedLine, CamSide side)
{
    // The private cam server splits items on CR LF, the other sides on CR.
    return TPar::ParamsBefore(trimmedLine, u">",
                              side == CamSide::PrivateServer ? QStringLiteral("\r\n")
                                                             : QStringLiteral("\r"));
}

std::optional<CamLine> ReadCamLine(const QByteArray& piece, CamSide side)
{
    const QString trimmed = TPar::PreparedLine(piece);
    if (trimmed.isEmpty()) {
        if (side != CamSide::PrivateServer)
            return std::nullopt;
        return CamLine{CMD_INVALID, QString()};
    }
    return CamLine{CamCommandOf(trimmed), CamParamsOf(trimmed, side)};
}

std::optional<QString> CamViewerNameOf(const QString& params)
{
    QString text = params;
    // "anna,cam" becomes "anna\r\ncam", so a name ends at the first comma as at a line break, and
    // the first item "anna" is the viewer.
    text.replace(u',', QStringLiteral("\r\n"));
    const TPar::ParamList lines = TPar::SplitParams(text);
    if (lines.isEmpty())
        return std::nullopt;
    return lines.first();
}

std::optional<qint64> ReadCamCount(const QString& params)
{
    // Eighteen digits always fit; a longer count is no count a link could carry.
    if (params.isEmpty() || params.size() > 18)
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : params) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // Digits are added one at a time: "305" gives 3, then 30, then 305.
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

std::optional<qint64> ReadCamPictureBytes(const QString& params)
{
    const auto count = ReadCamCount(params);
    // A zero count is refused as well as one above the limit.
    if (!count || *count < 1 || *count > MaxCamPictureBytes)
        return std::nullopt;
    return count;
}
