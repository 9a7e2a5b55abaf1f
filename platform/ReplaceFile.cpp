#include "platform/ReplaceFile.h"

#include <QSaveFile>

bool ReplaceFile(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions,
                 QString* error)
{
    QSaveFile file(path);
    // Small writes stay in Qt's buffer until commit, and commit renames the temporary file
    // even when writing that buffer out failed: flush first, and look at what it says.
    if (file.open(QIODevice::WriteOnly) && (!permissions || file.setPermissions(permissions)) &&
        file.write(bytes) == bytes.size() && file.flush() && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    file.cancelWriting();
    return false;
}
