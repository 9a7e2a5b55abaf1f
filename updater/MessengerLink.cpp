#include "updater/MessengerLink.h"

#include "platform/SingleInstance.h"

#include <QFileInfo>
#include <QLockFile>

namespace MessengerLink {

QString runtimeDir()
{
    return qEnvironmentVariable(RuntimeDirVariable);
}

CloseResult askToClose(const QString& runtimeDir)
{
    const SingleInstance messenger(QString::fromLatin1(InstanceName),
                                   QString::fromLatin1(WindowTitle), runtimeDir);
    if (messenger.sendToRunning(QStringLiteral("close")))
        return CloseResult::Asked;
    // Nobody answered: when the lock is missing, free or stale, no messenger runs at all.
    if (!QFileInfo::exists(messenger.lockPath()))
        return CloseResult::NotRunning;
    QLockFile lock(messenger.lockPath());
    if (lock.tryLock(0)) {
        lock.unlock();
        return CloseResult::NotRunning;
    }
    return CloseResult::Failed;
}

} // namespace MessengerLink
