/*
 * Reduces what the other member sends to names on disk: a sender's name becomes one folder name,
 * an offered path becomes a picture file name, and each package entry name becomes a list of plain
 * parts or a fault. The helpers share one rule for separators ("/" and "\" alike) and control
 * characters, and lengths are measured in UTF-8 bytes. FitsOnDisk bounds writes by the folder's
 * free space, and CreateUniquePackage makes a package file that did not exist before.
 */
#include "conversation/TransferNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QStringDecoder>

namespace Transfer {

namespace {

bool IsControl(QChar c)
{
    // C0 controls and DEL only; characters 128 to 159 pass.
    return c.unicode() < 32 || c.unicode() == 127;
}

bool IsSeparator(QChar c)
{
    return c == u'/' || c == u'\\';
}

bool OnlyDots(const QString& text)
{
    for (QChar c : text) {
        if (c != u'.')
            return false;
    }
    // Empty text does not count as only dots, so callers handle an empty name themselves.
    return !text.isEmpty();
}

// The longest front of `text` whose UTF-8 form fits `bytes`, no character split.
QString CutToBytes(const QString& text, int bytes)
{
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() <= bytes)
        return text;
    // Index `bytes` is the first byte that does not fit; stepping back over continuation bytes
    // (10xxxxxx) lands on a lead byte. For "aé" (61 C3 A9) cut to 2 bytes, utf8[2] is A9, so the
    // cut is at 1 and "a" stays.
    qsizetype end = bytes;
    while (end > 0 && (uchar(utf8[end]) & 0xC0) == 0x80)
        --end;
    return QString::fromUtf8(utf8.left(end));
}

} // namespace

QString SafeFolderName(const QString& sender)
{
    QString name = sender;
    for (QChar& c : name) {
        if (IsSeparator(c) || c == u':' || IsControl(c))
            c = u'_';
    }
    if (OnlyDots(name))
        name.fill(u'_');
    name = CutToBytes(name, MaxNameBytes);
    // A long run of dots followed by more may be cut to dots only.
    if (OnlyDots(name))
        name.fill(u'_');
    return name.isEmpty() ? QStringLiteral("_") : name;
}

QString NameWithoutFolders(const QString& path)
{
    // The cut ends at the last separator of either kind, or stays at -1 when there is none:
    // "a\b/c.jpg" gives "c.jpg", and "dir/" gives "".
    qsizetype cut = -1;
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (IsSeparator(path[i]))
            cut = i;
    }
    return path.mid(cut + 1);
}

std::optional<QString> PictureFileName(const QString& offeredPath)
{
    const QString name = NameWithoutFolders(offeredPath);
    if (name.isEmpty() || name == u"." || name == u"..")
        return std::nullopt;
    for (QChar c : name) {
        if (IsControl(c))
            return std::nullopt;
    }
    // The suffix is counted so that PartialName stays within MaxNameBytes, and sizeof includes the
    // terminator, hence the minus 1. With ".part", a name of 250 bytes fits and one of 251 is
    // refused.
    if (name.toUtf8().size() + qsizetype(sizeof PartialSuffix - 1) > MaxNameBytes)
        return std::nullopt;
    return name;
}

QString PartialName(const QString& path)
{
    return path + QLatin1String(PartialSuffix);
}

bool IsViewablePicture(const QString& path)
{
    static const QStringList Types = {QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                      QStringLiteral("bmp"), QStringLiteral("ico"),
                                      QStringLiteral("emf"), QStringLiteral("wmf")};
    const QString name = NameWithoutFolders(path);
    // Only the last dot of the name without folders counts: "a.tar.JPG" is viewable, while
    // "x.jpg/readme" and a name with no dot are not.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot >= 0 && Types.contains(name.mid(dot + 1), Qt::CaseInsensitive);
}

EntryNameCheck CheckEntryName(const QByteArray& name)
{
    EntryNameCheck check;
    // A refusal clears any parts taken so far, so `path` is filled only when fault is None.
    auto refuse = [&check](EntryNameFault fault) {
        check.fault = fault;
        check.path = {};
        return check;
    };
    if (name.isEmpty())
        return refuse(EntryNameFault::Empty);
    if (name.size() > MaxEntryPathBytes)
        return refuse(EntryNameFault::TooLong);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(name);
    // A NUL byte is valid UTF-8 but is still reported as NotText, ahead of the control character
    // check.
    if (decoder.hasError() || name.contains('\0'))
        return refuse(EntryNameFault::NotText);
    // The decoder drops a leading byte order mark: a name of only that is empty.
    if (text.isEmpty())
        return refuse(EntryNameFault::Empty);
    for (QChar c : text) {
        if (IsControl(c))
            return refuse(EntryNameFault::ControlCharacter);
    }
    if (IsSeparator(text.front()))
        return refuse(EntryNameFault::Absolute);
    if (text.contains(u':'))
        return refuse(EntryNameFault::Drive);

    QString rest = text;
    // One trailing separator marks a folder and is dropped; a second one, as in "a//", leaves an
    // empty last part that is refused as OddPart.
    if (IsSeparator(rest.back())) {
        check.path.isFolder = true;
        rest.chop(1);
    }
    QString part;
    auto takePart = [&]() {
        if (part == u"..")
            return EntryNameFault::ParentFolder;
        if (part.isEmpty() || part == u".")
            return EntryNameFault::OddPart;
        if (part.toUtf8().size() > MaxNameBytes)
            return EntryNameFault::TooLong;
        // This is checked before the part is added: the 64th part is kept, and a 65th refuses the
        // name.
        if (check.path.parts.size() == MaxEntryDepth)
            return EntryNameFault::TooDeep;
        check.path.parts << part;
        part.clear();
        return EntryNameFault::None;
    };
    for (QChar c : rest) {
        if (!IsSeparator(c)) {
            part += c;
            continue;
        }
        if (const EntryNameFault fault = takePart(); fault != EntryNameFault::None)
            return refuse(fault);
    }
    // The part after the last separator is always taken, so "dir\sub/f.txt" gives dir, sub and
    // f.txt, and a lone "." is refused.
    if (const EntryNameFault fault = takePart(); fault != EntryNameFault::None)
        return refuse(fault);
    return check;
}

QString EntryNameFaultText(EntryNameFault fault)
{
    switch (fault) {
    case EntryNameFault::None:
        return QString();
    case EntryNameFault::Empty:
        return QStringLiteral("empty name");
    case EntryNameFault::Absolute:
        return QStringLiteral("absolute path");
    case EntryNameFault::Drive:
        return QStringLiteral("drive or stream name");
    case EntryNameFault::ParentFolder:
        return QStringLiteral("parent folder");
    case EntryNameFault::OddPart:
        return QStringLiteral("empty or \".\" folder");
    case EntryNameFault::ControlCharacter:
        return QStringLiteral("control character");
    case EntryNameFault::NotText:
        return QStringLiteral("name is not UTF-8 text");
    case EntryNameFault::TooLong:
        return QStringLiteral("name too long");
    case EntryNameFault::TooDeep:
        return QStringLiteral("too many folders");
    }
    return QString();
}

qint64 FreeBytes(const QString& folder)
{
    const QStorageInfo disk(folder);
    return disk.isValid() && disk.isReady() ? disk.bytesAvailable() : -1;
}

bool FitsOnDisk(qint64 bytes, const QString& folder, const FreeSpaceReader& freeSpace)
{
    const qint64 free = freeSpace ? freeSpace(folder) : FreeBytes(folder);
    // When the free space cannot be told, anything fits, but a negative size never does. With 100
    // MiB free and the 64 MiB margin, up to 36 MiB fits.
    return free < 0 || (bytes >= 0 && bytes <= free - FreeSpaceMargin);
}

QString NoRoomText()
{
    return QStringLiteral("Not enough free disk space, connection closed");
}

std::unique_ptr<QFile> CreateUniquePackage(const QString& folder)
{
    return CreateUniquePackage(folder, QRandomGenerator::global()->generate());
}

std::unique_ptr<QFile> CreateUniquePackage(const QString& folder, quint32 firstNumber,
                                           const QString& suffix)
{
    constexpr quint32 Names = 0x10000;
    const QDir dir(folder);
    // The numbers wrap within four hexadecimal digits and each is tried once: 0x1FFFF starts at
    // "kivFFFF.zip" and goes on to "kiv0000.zip".
    const quint32 start = firstNumber % Names;
    for (quint32 i = 0; i < Names; ++i) {
        const quint32 number = (start + i) % Names;
        const QString digits = QStringLiteral("%1").arg(number, 4, 16, QChar(u'0')).toUpper();
        const QString name = dir.filePath(QStringLiteral("kiv") + digits + QStringLiteral(".zip"));
        // With a suffix, a number is skipped when the package name itself is taken, a dangling
        // link included.
        if (!suffix.isEmpty() && (QFileInfo::exists(name) || QFileInfo(name).isSymLink()))
            continue;
        auto file = std::make_unique<QFile>(name + suffix);
        // NewOnly: created here or not at all, never an existing file reused.
        if (file->open(QIODevice::ReadWrite | QIODevice::NewOnly))
            return file;
        // Anything but a taken name will not go away by trying the next one.
        if (!QFileInfo::exists(file->fileName()) && !QFileInfo(file->fileName()).isSymLink())
            return nullptr;
    }
    return nullptr;
}

} // namespace Transfer
