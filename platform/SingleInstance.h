#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class QSocketNotifier;

// One running copy per user. The first copy holds a lock and listens on a local socket;
// later copies (and the updater) send it "restore" or "close" through that socket. Plain
// system sockets: the channel is open before the first window, and Qt Network is not.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // `name` is the lock's name ("kivcli.exe"); the channel's name is derived from it and the
    // window title. Both live in `folder` (default: the user's runtime folder), which must be
    // the user's own and writable by nobody else.
    explicit SingleInstance(const QString& name, const QString& title, QString folder = {},
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is now the running copy (lock taken, channel listening).
    bool acquire();
    // Why acquire() failed, when it was not because another copy holds the lock.
    QString error() const { return m_error; }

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
    struct Client;
    void acceptClients();
    void readFrom(Client* client);
    void drop(Client* client);
    void stopListening();

    QString m_name;
    QString m_title;
    QString m_folder;
    QString m_error;
    // The open lock file whose lock this copy holds; -1 when it holds none.
    int m_lockFd = -1;
    int m_listenFd = -1;
    QSocketNotifier* m_listenNotifier = nullptr;
    std::vector<std::unique_ptr<Client>> m_clients;
};
