// The server session on a real loopback link: the input is what the server sends (greeting,
// listings, messages, any other line), then it closes. Checked after every line the session
// is handed: a logon answers every greeting and nothing else goes out; the session's state is
// the one its lines lead to (a greeting: logging on; a listing of two parameters: logged on; a
// message while logging on: refused; the end: offline) and the window shows it; a message
// keeps the refresh from reconnecting until a logon passes; the lists loaded are a listing's;
// an unknown command or one its handler cannot read ends the link then and there; the other
// client commands reach their handler as they came; the update is offered at most once, only
// for a newer build, and the updater gets the greeting's address.
#include "FuzzLink.h"
#include "FuzzMember.h"

#include "core/MainSettings.h"
#include "core/ParserModule.h"
#include "core/ServerSession.h"
#include "core/kivSocket.h"
#include "core/protocol/Commands.h"

#include <stdexcept>

namespace {

class Host : public SessionHost
{
public:
    void LogError(const QString& text) override { errors << text; }
    void ShowSessionState(SessionState state) override { shown = state; }
    void ClearLists() override {}
    void LoadLists(const QString& online, const QString& rooms) override
    {
        loaded << std::pair{online, rooms};
    }
    void StartListener() override { ++listenerStarts; }
    bool RunLogonWizard() override { return false; }
    void HandleServerCommand(int code, const QString& params) override
    {
        handled << std::pair{code, params};
        // As a handler that finds no parameter to read.
        if (params.isEmpty())
            throw std::invalid_argument("no parameters");
    }
    QWidget* DialogParent() override { return nullptr; }

    SessionState shown = SessionState::Offline;
    QStringList errors;
    QList<std::pair<QString, QString>> loaded;
    QList<std::pair<int, QString>> handled;
    int listenerStarts = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzApp();
    FuzzMember m;
    m.ctx.programDir = QStringLiteral("/nonexistent/");
    MainSettings settings;
    settings.FServerIP = QStringLiteral("127.0.0.1");
    settings.FServerPort = QString::number(FuzzFar::ListenPort());
    settings.FUserName = QStringLiteral("alice");
    settings.FPassword = QStringLiteral("pw");
    settings.FAuthentication = QStringLiteral("1111");
    Host host;
    ServerSession session(m.ctx, settings, host);
    session.FVerBuild = 100;

    FuzzFar server;
    session.ConnectServer();
    FUZZ_CHECK(server.Accept());
    FuzzSpin([&] { return session.IsConnected(); });

    // The model, kept beside the session as it is handed each line.
    int greetings = 0;
    bool ended = false;
    SessionState state = SessionState::Connected;
    bool noReconnect = false;
    int latestBuild = 0;
    QString updateAddress;
    QString offeredAddress; // the address of the greeting the offer was made from
    int offers = 0;
    bool checked = false;
    int fullListings = 0;
    qsizetype handled = 0, loaded = 0;
    qsizetype handedBytes = 0;
    QObject::connect(
        &session.Server(), &LineSocket::lineReceived, &session.Server(),
        [&](const QByteArray& piece) {
            FUZZ_CHECK(!ended);
            handedBytes += piece.size();
            const TPar::Line line = TPar::ParseLine(piece);
            const TPar::ParamList params = TPar::SplitParams(line.params);
            bool ok = false;
            switch (line.command) {
            case SRV_HELLO: {
                ++greetings;
                state = SessionState::LoggingOn;
                const int build = params.value(0).toInt(&ok);
                if (params.isEmpty()) {
                    break;
                } else if (!ok || params.size() < 2) {
                    ended = true;
                } else {
                    latestBuild = build;
                    updateAddress = params[1];
                }
                break;
            }
            case SRV_LISTS:
                if (params.isEmpty()) {
                    ended = true;
                    break;
                }
                FUZZ_CHECK(host.loaded.size() == ++loaded);
                FUZZ_CHECK(host.loaded.last() == std::pair(params[0], params.value(1)));
                if (params.size() < 2) {
                    ended = true;
                    break;
                }
                if (!checked) {
                    checked = true;
                    offers = latestBuild > session.FVerBuild ? 1 : 0;
                    offeredAddress = updateAddress;
                }
                if (state != SessionState::LoggedOn)
                    noReconnect = false;
                state = SessionState::LoggedOn;
                ++fullListings;
                break;
            case SRV_MESSAGE:
                noReconnect = true;
                if (state == SessionState::LoggingOn || state == SessionState::Connected)
                    state = SessionState::Refused;
                break;
            default:
                if (!IsClientCommand(line.command)) {
                    ended = true;
                    FUZZ_CHECK(host.errors.last() == QStringLiteral("Illegal Command"));
                    break;
                }
                FUZZ_CHECK(host.handled.size() == ++handled);
                FUZZ_CHECK(host.handled.last() == std::pair(line.command, line.params));
                ended = line.params.isEmpty();
                break;
            }
            FUZZ_CHECK(session.IsConnected() == !ended);
            FUZZ_CHECK(session.State() == (ended ? SessionState::Offline : state));
            FUZZ_CHECK(host.shown == session.State());
            FUZZ_CHECK(session.FNoAutoReconnect == noReconnect);
            FUZZ_CHECK(host.listenerStarts == fullListings);
            // What it wrote reaches the far end before the end of the input closes the link.
            session.Server().flush();
        });
    // The update offered is taken; the server's messages are only read.
    m.prompts.onPrompt = [&](const PromptsScripted::Record& r) {
        if (r.caption == QStringLiteral("Update Available"))
            m.prompts.messages.enqueue(Prompts::Answer::Yes);
    };

    // The end of the input comes once every line was handed on (or the session ended the
    // link): what it answers meanwhile is not dropped.
    const QByteArray input = FuzzBytes(data, size);
    const qsizetype lines = FuzzLinesSize(input);
    server.Send(input);
    FuzzSpin([&] { return ended || handedBytes >= lines; });
    server.EndSending();
    FuzzSpin([&] { return session.Server().state() == LineSocket::State::Closed; });
    server.WaitClosed();

    // Nothing but one logon per greeting read went out, each one whole frame.
    const QByteArray logon = TPar::BuildFrame(
        SRV_LOGON, TPar::JoinParams({"alice", "pw", settings.FRating, settings.FSex, "1111"}));
    const QList<QByteArray> sent = FuzzLines(server.Received());
    FUZZ_CHECK(sent.size() == greetings);
    for (const QByteArray& frame : sent)
        FUZZ_CHECK(frame == logon && FuzzWholeFrame(frame));
    int asked = 0;
    for (const PromptsScripted::Record& r : m.prompts.asked)
        asked += r.caption == QStringLiteral("Update Available") ? 1 : 0;
    FUZZ_CHECK(asked == offers);
    FUZZ_CHECK(m.shell.calls.size() == offers);
    if (offers == 1)
        FUZZ_CHECK(m.shell.calls[0].arguments == QStringList{offeredAddress});
    FuzzSettle();
    return 0;
}
