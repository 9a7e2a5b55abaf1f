// Texts and readings both ends of the file transfer link share.

#include "conversation/TransferLink.h"

#include "core/ParserModule.h"
#include "core/PeerChatLink.h"

namespace Transfer {

// Both numbers are written in plain decimal with no grouping: 5 and 10 read "5 of 10 bytes
// transferred".
QString ProgressText(qint64 done, qint64 size)
{
    return QString::number(done) + QStringLiteral(" of ") + QString::number(size) +
           QStringLiteral(" bytes transferred");
}

QString SendCaption(const QString& peer)
{
    return QStringLiteral("File Transfer - ") + peer;
}

QString SendInfo(const QString& peer)
{
    return QStringLiteral("Transferring file(s) to ") + peer +
           QStringLiteral(". This window will close automatically when the transfer is "
                          "completed. Closing this dialog will cause the transfer to be "
                          "canceled.");
}

QString RefusedInfo(const QString& peer)
{
    return QStringLiteral("The user: ") + peer +
           QStringLiteral(" sent faulty file information. Transfer cancelled automatically.");
}

QString ReceiveCaption(const QString& sender)
{
    return sender + QStringLiteral(" Incoming Transfer");
}

QString ReceiveInfo(const QString& sender, int kind)
{
    // Only tkImage gets the picture text that points at View Image; every other kind is taken as a
    // package and points at Open Folder.
    if (kind == tkImage)
        return QStringLiteral("Receiving image transfer from ") + sender +
               QStringLiteral(". When transfer is complete, click View Image to view the file.");
    return QStringLiteral("Receiving file transfer from ") + sender +
           QStringLiteral(". When transfer is complete, click Open Folder to view the contents "
                          "of the package.");
}

QString TransferCompleteText()
{
    return QStringLiteral("Transfer complete!");
}

QString WriteErrorText()
{
    return QStringLiteral("Error writing to file...");
}

QString SocketErrorText(int code)
{
    return PChat::ErrorText(code);
}

std::optional<qint64> ReadFileSize(const QString& params)
{
    // Only the first parameter SplitParams yields is read; value(0) gives an empty string when
    // there is none, and that is refused below.
    const QString text = TPar::SplitParams(params).value(0);
    if (text.isEmpty())
        return std::nullopt;
    // Every character is checked before converting, so a sign cannot pass even though toLongLong
    // would accept one: "-5" and "+5" are both refused.
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    // Digits alone can still overflow: twenty digits past 9223372036854775807 leave ok false, and
    // the size is refused.
    const qint64 size = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return size;
}

} // namespace Transfer
