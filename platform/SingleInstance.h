#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

// One running copy per user. The first copy holds a lock and listens on a local socket;
// later copies (and the updater) send it "restore" or "close" through that socket.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // `name` is the lock's name ("kivcli.exe"); the channel's name is derived from it and the
    // window title. Both live in `folder` (default: the user's runtime folder).
    explicit SingleInstance(const QString& name, const QString& title, QString folder = {},
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is now the running copy (lock taken, channel listening).
    bool acquire();

    // Asks the running copy to do `command`; false when none answers within `timeoutMs`.
    bool sendToRunning(const QString& command, int timeoutMs = 3000) const;

    QString lockPath() const;
    QString channelName() const;

    // True when another open of the lock file holds it: a copy runs, whether or not it
    // answers on its channel.
    bool lockHeldElsewhere() const;

signals:
    void restoreRequested();
    void closeRequested();

private:
    void readCommand();
    void readFrom(class QLocalSocket* socket);

    QString m_name;
    QString m_title;
    QString m_folder;
    // The open lock file whose lock this copy holds; -1 when it holds none.
    int m_lockFd = -1;
    QLocalServer m_server;
};
