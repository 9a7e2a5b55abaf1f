#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QFile;

// The names a file transfer uses on disk. Whatever the other member sends (its user name,
// the path it offered, the names inside a package) never chooses a path by itself: it is
// reduced to one plain name, or refused, before anything is created.

namespace Transfer {

// The longest name of one folder or file we create, in UTF-8 bytes.
constexpr int MaxNameBytes = 255;
// The longest path inside a package, in UTF-8 bytes.
constexpr int MaxEntryPathBytes = 4096;
// Folders an entry may sit in: making them is checked part by part from the top, so the
// cost of an entry grows with the square of its depth.
constexpr int MaxEntryDepth = 64;

// The sender's user name as one folder inside the Files folder: every "/", "\", ":" and
// control character becomes "_", a name made only of dots has its dots made "_" too, an
// empty name becomes "_", and the result is cut to MaxNameBytes. Never "", "." or "..".
QString SafeFolderName(const QString& sender);

// A file is received under its name with this added, and takes its own name only once every
// byte announced is written: what a cut transfer leaves says that it is incomplete.
inline constexpr char PartialSuffix[] = ".part";
QString PartialName(const QString& path);

// The file name of an offered picture: the part of the offered path after the last "\" or
// "/". Nullopt when that is "", "." or "..", holds a control character or is too long
// (with PartialSuffix added).
std::optional<QString> PictureFileName(const QString& offeredPath);

// The last part of a path split at both "\" and "/" (may be empty); what the reports show.
QString NameWithoutFolders(const QString& path);

// True for the picture types "View Image" opens: ".jpg", ".jpeg", ".bmp", ".ico", ".emf",
// ".wmf", in any case. Anything else opens the folder instead.
bool IsViewablePicture(const QString& path);

// A name stored in a package, checked. "/" and "\" both separate folders; a name ending
// with one names a folder.
struct EntryPath
{
    QStringList parts; // each a plain name: not "", "." or "..", no separator
    bool isFolder = false;
};

enum class EntryNameFault
{
    None,
    Empty,
    Absolute,         // starts with a separator
    Drive,            // holds ":" ("C:\x", "C:x")
    ParentFolder,     // a ".." part
    OddPart,          // an empty or "." part inside the path
    ControlCharacter, // a character below 32, or 127
    NotText,          // not valid UTF-8
    TooLong,
    TooDeep // more than MaxEntryDepth parts
};

struct EntryNameCheck
{
    EntryNameFault fault = EntryNameFault::None;
    EntryPath path; // filled when fault is None
};

// `name` is the entry's name as the package stores it (UTF-8).
EntryNameCheck CheckEntryName(const QByteArray& name);
// What a refusal reads in the error log ("absolute path", "parent folder", …).
QString EntryNameFaultText(EntryNameFault fault);

// What a sender may make us write is bounded by the disk: a file or a package's contents are
// taken only when they fit in the free space of the folder's disk with this much to spare.
constexpr qint64 FreeSpaceMargin = qint64(64) << 20;
// Bytes free for us on the disk of a folder; -1 when that cannot be told. Tests inject one.
using FreeSpaceReader = std::function<qint64(const QString& folder)>;
qint64 FreeBytes(const QString& folder);
// True when `bytes` fit in `folder` with the margin (or the free space cannot be told). An
// empty reader reads the disk.
bool FitsOnDisk(qint64 bytes, const QString& folder, const FreeSpaceReader& freeSpace = {});
// The status of a transfer refused for want of room.
QString NoRoomText();

// A new package file "kiv" + four hexadecimal digits + ".zip" in `folder`, created and
// opened for reading and writing in one step, so that it is always a new, empty file of
// ours: an existing file of that name is never reused. Null when the folder does not take
// one. The search starts at a random number, or at `firstNumber` (for tests). With a
// `suffix`, the file made is the package's name with the suffix added, and only a name free
// both with and without it is taken.
std::unique_ptr<QFile> CreateUniquePackage(const QString& folder);
std::unique_ptr<QFile> CreateUniquePackage(const QString& folder, quint32 firstNumber,
                                           const QString& suffix = {});

} // namespace Transfer
