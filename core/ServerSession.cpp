#include "core/ServerSession.h"

#include "core/Listings.h"
#include "core/ParserModule.h"
#include "core/kivSocket.h"
#include "core/protocol/Commands.h"
#include "kivversion.h"
#include "platform/Prompts.h"
#include "platform/Shell.h"
#include "platform/Sounds.h"

#include <QPointer>

#include <stdexcept>

namespace {

constexpr int kServerLineLimit = 131072;

} // namespace

ServerSession::ServerSession(const MemberContext& ctx, MainSettings& settings, SessionHost& host,
                             QObject* parent)
    : QObject(parent), FVerBuild(KIV_VERSION_BUILD), m_ctx(ctx), m_settings(settings), m_host(host),
      m_server(new TkivSocket(this))
{
    m_server->setReceiveSize(MaxFrameBytes);
    m_server->setLineLimit(kServerLineLimit);
    m_server->setLineMode(true);
    connect(m_server, &LineSocket::stateChanged, this, [this] { ServerChangeState(); });
    connect(m_server, &LineSocket::lineReceived, this, &ServerSession::ServerLine);
    connect(m_server, &LineSocket::errorOccurred, this, &ServerSession::ServerError);

    m_timedLists.setInterval(m_ctx.timings.refreshMs);
    connect(&m_timedLists, &QTimer::timeout, this, &ServerSession::TimedListsTimer);
}

ServerSession::~ServerSession()
{
    // The window is going away: no state callbacks into it from here on.
    m_server->disconnect(this);
}

bool ServerSession::IsConnected() const
{
    return m_server->isConnected();
}

void ServerSession::ConnectServer()
{
    if (IsConnected())
        return;
    m_server->abort();
    if (m_settings.FUserName.isEmpty()) {
        if (m_host.RunLogonWizard() && !m_settings.FUserName.isEmpty())
            ConnectServer();
        return;
    }
    bool ok = false;
    const uint port = m_settings.FServerPort.toUInt(&ok);
    if (!ok || port == 0 || port > 65535) {
        m_host.LogError("Connecting: the server port \"" + m_settings.FServerPort +
                        "\" is not a port number");
        return;
    }
    m_server->connectToHost(m_settings.FServerIP, quint16(port));
}

void ServerSession::LogOn()
{
    // A refused logon holds its connection open: Log On starts again with a new one.
    if (m_state == SessionState::Refused)
        m_server->close();
    ConnectServer();
    FNoAutoReconnect = false;
}

void ServerSession::LogOff()
{
    m_server->close();
    FNoAutoReconnect = true;
}

void ServerSession::CloseServer()
{
    m_server->close();
}

void ServerSession::EditLogonInfo()
{
    if (m_host.RunLogonWizard() && IsConnected())
        SendLogon();
}

void ServerSession::SendServerCommand(int command, const QString& params)
{
    if (!IsConnected())
        return;
    if (!m_server->sendString(TPar::BuildFrame(command, params))) {
        m_host.LogError("Sending Command");
        m_server->close();
    }
}

void ServerSession::SetCamStatus(const QString& status)
{
    FCamStatus = status;
    if (IsConnected())
        SendRefresh();
}

void ServerSession::ServerChangeState()
{
    switch (m_server->state()) {
    case LineSocket::State::Invalid:
    case LineSocket::State::Closed:
        SetState(SessionState::Offline);
        m_host.ClearLists();
        break;
    case LineSocket::State::Connecting:
        SetState(SessionState::Connecting);
        break;
    case LineSocket::State::Connected:
        SetState(SessionState::Connected);
        break;
    }
}

void ServerSession::SetState(SessionState state)
{
    if (state == m_state)
        return;
    m_state = state;
    // However it was reached (Log On, a correction in "Logon Information", a reconnection),
    // a logon that passes lets the refresh reconnect again.
    if (state == SessionState::LoggedOn)
        FNoAutoReconnect = false;
    m_host.ShowSessionState(state);
}

void ServerSession::ServerLine(const QByteArray& piece)
{
    int command = CMD_INVALID;
    QString params;
    ProcessServerLine(piece, command, params);
    if (IsConnected())
        DispatchServerCommand(command, params);
}

void ServerSession::ProcessServerLine(const QByteArray& piece, int& command, QString& params)
{
    const TPar::Line line = TPar::ParseLine(piece);
    command = line.command;
    params = line.params;
}

void ServerSession::DispatchServerCommand(int command, const QString& params)
{
    try {
        switch (command) {
        case SRV_HELLO:
            SendLogon();
            ReadGreeting(params);
            return;
        case SRV_LISTS:
            ListsReceived(params);
            return;
        case SRV_MESSAGE:
            ShowServerMessage(params);
            return;
        default:
            break;
        }
        // The rest of the server's vocabulary belongs to other features of the main window.
        if (!IsClientCommand(command)) {
            m_host.LogError("Illegal Command");
            m_server->close();
            return;
        }
        m_host.HandleServerCommand(command, params);
    } catch (const std::exception&) {
        m_host.LogError("Server Command");
        m_server->close();
    }
}

void ServerSession::SendLogon()
{
    const MainSettings& s = m_settings;
    SendServerCommand(SRV_LOGON, TPar::JoinParams({s.FUserName, s.FPassword, s.FRating, s.FSex,
                                                   s.FAuthentication}));
    // Until the server answers, a logon sent again may still be refused.
    if (IsConnected())
        SetState(SessionState::LoggingOn);
}

void ServerSession::SendRefresh()
{
    SendServerCommand(SRV_REFRESH, TPar::JoinParams({m_settings.FRating, FCamStatus}));
}

void ServerSession::ReadGreeting(const QString& params)
{
    const TPar::ParamList list = TPar::SplitParams(params);
    if (list.isEmpty())
        return;
    bool ok = false;
    const int build = list.at(0).toInt(&ok, 10);
    if (!ok || list.size() < 2)
        throw std::runtime_error("greeting without a build number and an update address");
    FLatestBuild = build;
    FUpdaterArg = list.at(1);
}

void ServerSession::ListsReceived(const QString& params)
{
    const TPar::ParamList list = TPar::SplitParams(params);
    if (list.isEmpty())
        throw std::runtime_error("listing without parameters");
    // A lone online listing is still shown before the frame counts as broken.
    m_host.LoadLists(list.at(0), list.value(1));
    if (list.size() < 2)
        throw std::runtime_error("listing with fewer than two parameters");
    SetState(SessionState::LoggedOn);
    if (!m_timedLists.isActive())
        m_timedLists.start();
    if (!FUpdateChecked)
        CheckForUpdate();
    m_host.StartListener();
}

void ServerSession::ShowServerMessage(const QString& params)
{
    FNoAutoReconnect = true;
    // A message that answers the logon refuses it: the connection stays open, but the member
    // is not on the network until a corrected logon ("Logon Information") passes. Once logged
    // on (a refused room, say) the member stays on.
    if (m_state == SessionState::LoggingOn || m_state == SessionState::Connected)
        SetState(SessionState::Refused);
    QString text = params;
    text.replace('\r', '\n');
    const bool first = !m_messages.Showing();
    const QPointer<ServerSession> alive(this);
    const bool kept = m_messages.Add(this, text, [this](const QString& message) {
        m_ctx.prompts->message(m_host.DialogParent(), "Server Message",
                               "An error message was received from the server. The message is "
                               "listed below:\n\n" +
                                   message,
                               Prompts::Icon::Information, Prompts::Buttons::Ok);
    });
    if (!kept)
        LogDroppedMessage(text);
    else if (first && alive)
        LogDropsBeyondTheList();
}

void ServerSession::LogDroppedMessage(const QString& text)
{
    // Each one is logged with the start of its text while the boxes are open, up to a bound,
    // and counted beyond it: a server that never stops cannot fill the disk.
    constexpr qsizetype MaxListed = 256;
    constexpr qsizetype MaxChars = 200;
    if (m_droppedListed >= MaxListed) {
        ++m_droppedUnlisted;
        return;
    }
    ++m_droppedListed;
    const QString line = text.simplified();
    m_host.LogError("Server Message dropped: " + line.left(MaxChars) +
                    (line.size() > MaxChars ? "..." : ""));
}

void ServerSession::LogDropsBeyondTheList()
{
    if (m_droppedUnlisted > 0)
        m_host.LogError(QStringLiteral("Server Message dropped: %1 more").arg(m_droppedUnlisted));
    m_droppedListed = 0;
    m_droppedUnlisted = 0;
}

void ServerSession::CheckForUpdate()
{
    FUpdateChecked = true;
    if (FLatestBuild <= FVerBuild)
        return;
    const Prompts::Answer answer = m_ctx.prompts->message(
        m_host.DialogParent(), "Update Available",
        "There is a software update available. Would you like to download\nand install the "
        "update now?",
        Prompts::Icon::Question, Prompts::Buttons::YesNo);
    if (answer == Prompts::Answer::Yes)
        RunUpdater(FUpdaterArg);
}

void ServerSession::RunUpdater(const QString& address)
{
    // The updater closes this window; that close must be a real one that saves the settings.
    m_settings.FQuickClose = true;
    m_settings.FQuickCloseThisRun = true;
    m_ctx.shell->startProgram(m_ctx.programDir + "kivupdater", {address});
}

void ServerSession::ServerError(int code, const QString& description)
{
    ReportSocketError(code, description);
}

void ServerSession::ReportSocketError(int code, const QString& description)
{
    m_host.LogError(code == 0 ? QStringLiteral("Windows Socket Error") : description);
    m_server->close();
    m_ctx.sounds->beep();
}

void ServerSession::TimedListsTimer()
{
    if (IsConnected())
        SendRefresh();
    else if (!FNoAutoReconnect)
        ConnectServer();
}
