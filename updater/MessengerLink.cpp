#include "updater/MessengerLink.h"

#include "platform/SingleInstance.h"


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
    // Nobody answered: when the lock is missing or free, no messenger runs at all.
    return messenger.lockHeldElsewhere() ? CloseResult::Failed : CloseResult::NotRunning;
}

} // namespace MessengerLink
