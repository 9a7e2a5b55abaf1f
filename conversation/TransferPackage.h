#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// The zip package of a file transfer: made from the chosen files on the sending side,
// unpacked into the receive folder on the other. Both run on the calling thread and report
// as they go, so a window can keep painting from its hooks; a hook that returns false stops
// the work.

namespace Transfer {

// --- Packing -------------------------------------------------------------------------------

struct PackHooks
{
    // One line of the compression report, in this order for each file: "Compressing File: "
    // + name, then "Compressed: " + name + ", size: " + compressed bytes; after the last
    // file "Compressed " + count + " file(s) successfully" (only when a file was zipped).
    std::function<void(const QString& line)> memo;
    // The share of the input read so far, 0 to 100, each value once; 100 at the end,
    // also for files that hold nothing.
    // Returning false stops: nothing is kept.
    std::function<bool(int percent)> progress;
    // After every piece read (a few KiB), for a window that keeps painting meanwhile.
    // Returning false stops, as progress does.
    std::function<bool()> pace;
};

struct PackResult
{
    QString path;      // the package, kept in the folder; empty when none was made
    int zipped = 0;    // files in it; the package exists only when this is more than 0
    QStringList names; // their names in the package, in order
    QString error;     // why no package was made, for the error log; empty when one was
};

// Zips every file of `files` that exists (deflate, level 9, each under its name without
// folders made plain as SafeFolderName makes it; a name already taken gets " (2)", " (3)" …
// before its extension) into a new
// package in `folder` (CreateUniquePackage). Files that do not exist or cannot be read are
// left out; when none is left, no package stays behind.
PackResult PackFiles(const QString& folder, const QStringList& files, const PackHooks& hooks = {});

// --- Unpacking -----------------------------------------------------------------------------

struct UnpackOptions
{
    // A package with more entries is refused whole, before anything is written.
    qint64 maxEntries = 65535;
    // A package whose files declare more bytes in all is refused whole.
    qint64 maxTotalBytes = qint64(16) << 30;
    // Delete the package when at least one file was unpacked and nothing stopped the work.
    bool removePackageWhenUnpacked = false;
    // A package whose files declare more than the free space of the folder's disk (with
    // FreeSpaceMargin to spare) is refused whole. Empty: the disk's own free space.
    std::function<qint64(const QString& folder)> freeSpace = {};
};

struct UnpackHooks
{
    // A file entry starts, before any overwrite question: its name without folders
    // ("Decompressing File: " + name).
    std::function<void(const QString& name)> started;
    // A file of that name (without folders) exists: true overwrites it, false skips the
    // entry. Unset: every existing file is kept.
    std::function<bool(const QString& name)> overwrite;
    // The share of the declared bytes done, 0 to 100, each value once; false stops.
    std::function<bool(int percent)> progress;
    // After every piece written (at most 64 KiB); false stops.
    std::function<bool()> pace;
    // An entry is refused, with its stored name and the reason (for the error log).
    std::function<void(const QString& entry, const QString& reason)> refused;
};

struct UnpackResult
{
    bool opened = false; // the package could be read as a zip archive at all
    int unpacked = 0;    // files written
    int skipped = 0;     // existing files kept at the member's word
    int refused = 0;     // entries refused (path, kind, size or damage)
    int failed = 0;      // files that could not be written (a full disk, no rights)
    bool stopped = false;
    bool noRoom = false; // refused whole: its files do not fit on the disk
    QString error;       // why the package as a whole was refused or could not be read
};

// Unpacks the package into `folder` (created when missing). Only regular files and folders
// whose stored paths stay inside `folder` are made; links, devices, absolute paths, drives,
// ".." and control characters are refused, as is an entry whose data is not exactly its
// declared size or fails its check sum, and nothing is ever written through a link. Every
// file is written under a temporary name beside its place and renamed into it only when
// whole, so a refused or failed entry leaves nothing and an existing file is replaced only
// by a whole one. A package to be removed once unpacked stays while it holds a file that
// could not be written.
UnpackResult UnpackPackage(const QString& package, const QString& folder,
                           const UnpackHooks& hooks = {}, const UnpackOptions& options = {});
// The same for a package held in memory.
UnpackResult UnpackPackageData(const QByteArray& package, const QString& folder,
                               const UnpackHooks& hooks = {}, const UnpackOptions& options = {});

// --- Texts of the windows ------------------------------------------------------------------

// The overwrite question and its caption.
QString OverwriteQuestion(const QString& name);
QString OverwriteCaption();
// "Decompressing File Package", the status while a package is unpacked.
QString DecompressingPackageText();
// "Decompressing File: " + name, the progress label when a file starts.
QString DecompressingFileText(const QString& name);
// "Total of " + count + " file(s) decompressed", the progress label at the end.
QString DecompressedText(int count);
// "Decompression complete!", the status at the end.
QString DecompressionCompleteText();
// The status when a package's files do not fit on the disk.
QString NoRoomToDecompressText();

} // namespace Transfer
