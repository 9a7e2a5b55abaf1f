#pragma once

#include "core/MainSettings.h"
#include "core/MemberContext.h"
#include "platform/BoxQueue.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class QWidget;
class TkivSocket;

// Where the member stands with the server. The window's title, status text and light, the
// log-on commands and the lists all follow it.
enum class SessionState
{
    Offline,    // no connection
    Connecting, // the connection is being made
    Connected,  // connected, the server's greeting not yet come
    LoggingOn,  // the logon went out, no answer yet
    LoggedOn,   // the server listed the member
    Refused     // the server answered the logon with a message; the connection stays open
};

// What the session needs of the main window: its look, its trees, its dialogs and the handlers
// of the commands that other features own.
class SessionHost
{
public:
    virtual ~SessionHost() = default;

    virtual void LogError(const QString& text) = 0;
    // The session's state changed (ServerSession::State).
    virtual void ShowSessionState(SessionState state) = 0;
    virtual void ClearLists() = 0;
    // Loads the two listings; an empty one leaves its trees as they are.
    virtual void LoadLists(const QString& online, const QString& rooms) = 0;
    virtual void StartListener() = 0;
    // Runs the logon wizard modally; true when it was confirmed.
    virtual bool RunLogonWizard() = 0;
    // Handlers of 1031 … 1081; throw std::exception when the parameters cannot be read.
    virtual void HandleServerCommand(int code, const QString& params) = 0;
    virtual QWidget* DialogParent() = 0;
};

// The main window's one connection to the network's server: connection states, logon, the
// listing refresh and reconnection, the member's cam status, the update offer, and the
// receiving path with its dispatcher.
class ServerSession : public QObject
{
    Q_OBJECT
public:
    ServerSession(const MemberContext& ctx, MainSettings& settings, SessionHost& host,
                  QObject* parent = nullptr);
    ~ServerSession() override;

    void ConnectServer();
    void LogOn();  // the Log On action
    void LogOff(); // the Log Off action
    void EditLogonInfo();
    void SendServerCommand(int command, const QString& params);
    void SetCamStatus(const QString& status);
    bool IsConnected() const;
    SessionState State() const { return m_state; }
    void CloseServer(); // at the main window's close

    TkivSocket& Server() { return *m_server; }
    QTimer& TimedLists() { return m_timedLists; }

    int FVerBuild;
    int FLatestBuild = 0;
    QString FUpdaterArg;
    bool FUpdateChecked = false;
    // Set by Log Off and by a server message; cleared by Log On and by any logon that passes.
    bool FNoAutoReconnect = false;
    QString FCamStatus = "0";

private:
    void ServerChangeState();
    void SetState(SessionState state);
    void ServerLine(const QByteArray& piece);
    void ServerError(int code, const QString& description);
    void ProcessServerLine(const QByteArray& piece, int& command, QString& params);
    void DispatchServerCommand(int command, const QString& params);
    void SendLogon();
    void SendRefresh(); // 1011: rating and cam status
    void ReadGreeting(const QString& params);
    void ListsReceived(const QString& params);
    void ShowServerMessage(const QString& params);
    // A server message beyond those waiting for their box: logged, not shown.
    void LogDroppedMessage(const QString& text);
    // Once the boxes are closed: how many more were dropped than the log lists.
    void LogDropsBeyondTheList();
    void CheckForUpdate();
    void RunUpdater(const QString& address);
    void ReportSocketError(int code, const QString& description);
    void TimedListsTimer();

    const MemberContext& m_ctx;
    MainSettings& m_settings;
    SessionHost& m_host;
    TkivSocket* m_server;
    SessionState m_state = SessionState::Offline;
    QTimer m_timedLists;
    BoxQueue<QString> m_messages{32}; // server messages, shown in turn
    qsizetype m_droppedListed = 0;    // dropped while the boxes were open: logged with text
    qsizetype m_droppedUnlisted = 0;  // and only counted
};
