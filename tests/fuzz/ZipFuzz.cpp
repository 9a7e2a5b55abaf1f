// Fuzzes what a received package can make us do: the checks on the names it stores, and the
// unpacker with the input as a whole package. Nothing may appear beside the receive folder,
// and an accepted name is only ever made of plain parts.

#include "conversation/TransferNames.h"
#include "conversation/TransferPackage.h"

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

bool PlainPart(const QString& part)
{
    return !part.isEmpty() && part != QStringLiteral(".") && part != QStringLiteral("..") &&
           !part.contains(u'/') && !part.contains(u'\\') && !part.contains(u':');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    const Transfer::EntryNameCheck check = Transfer::CheckEntryName(bytes);
    if (check.fault == Transfer::EntryNameFault::None) {
        if (check.path.parts.isEmpty())
            __builtin_trap();
        for (const QString& part : check.path.parts) {
            if (!PlainPart(part))
                __builtin_trap();
        }
    } else if (!check.path.parts.isEmpty()) {
        __builtin_trap();
    }

    // One folder for the whole run; the receive folder inside it is emptied after each input.
    static QTemporaryDir root;
    const QString folder = QDir(root.path()).filePath(QStringLiteral("in"));
    Transfer::UnpackHooks hooks;
    hooks.overwrite = [](const QString&) { return true; };
    Transfer::UnpackOptions options;
    options.maxEntries = 256;
    options.maxTotalBytes = 8 << 20;
    Transfer::UnpackPackageData(bytes, folder, hooks, options);

    const QStringList beside =
        QDir(root.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (!beside.isEmpty() && beside != QStringList{QStringLiteral("in")})
        __builtin_trap();
    QDir(folder).removeRecursively();
    return 0;
}
