// One messenger of the soak bench: the real main window with its session, listener, private
// chat, room and transfer windows, a settings file and key of its own, offscreen. The bench
// plays the member through stdin, one command a line, as the member would through the windows;
// every question the windows ask is answered through the prompt seam (OK, Yes), and each
// invitation's request window is answered Yes as the member clicks it.
//   chat NAME PORT      invites NAME to a private chat (PORT is the plain program's)
//   say N               N lines of text in the open private chat
//   join ROOM           joins ROOM
//   roomsay N           N lines of text in the room
//   send NAME FILE PORT offers FILE to NAME as a picture, through the file wizard
//   close               closes the chat, room and transfer windows
// It prints, one event a line:
//   online PORT         logged on, its listener on PORT of 127.0.0.1
//   chat                a private chat is under way (both sides print it)
//   heard K             the K-th line of text of the open chat came in
//   joined              the room window lists the member
//   roomheard K         the K-th line of text of the room came in
//   received BYTES      a file came in whole (then removed, its window closed)
//   closed              no chat, room or transfer window is left
// Errors of the member's log go to stderr.
//   kivbench_soak_member NAME PASSWORD CODE SERVER_PORT PROFILE_FOLDER

#include "core/MemberContext.h"
#include "core/ParserModule.h"
#include "core/PeerListener.h"
#include "core/RegDataUnit.h"
#include "core/ServerSession.h"
#include "core/kivSocket.h"
#include "core/protocol/Commands.h"
#include "platform/Prompts.h"
#include "platform/ProtectorSodium.h"
#include "platform/RegistryFile.h"
#include "platform/Shell.h"
#include "platform/Sounds.h"
#include "platform/net/NetSockets.h"
#include "platform/net/OpenFiles.h"
#include "ui/conversation/ChatUnit.h"
#include "ui/conversation/FileWiz.h"
#include "ui/conversation/FilesIn.h"
#include "ui/conversation/FilesOut.h"
#include "ui/conversation/PChatUnit.h"
#include "ui/main/Main.h"
#include "ui/main/MainApp.h"
#include "ui/main/ReqUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>
#include <utility>

namespace {

// Every question gets its first yes: OK, Yes. Nothing is kept, so that a long run keeps no
// record of its own.
class YesPrompts : public Prompts
{
public:
    Answer message(QWidget*, const QString&, const QString&, Icon, Buttons buttons) override
    {
        return buttons == Buttons::YesNo || buttons == Buttons::YesNoCancel ? Answer::Yes
                                                                            : Answer::Ok;
    }
    std::optional<QString> input(QWidget*, const QString&, const QString&,
                                 const QString& initial) override
    {
        return initial;
    }
    std::optional<QString> openFile(QWidget*, const QString&, const QString&,
                                    const QString&) override
    {
        return std::exchange(file, std::nullopt);
    }
    std::optional<QStringList> openFiles(QWidget*, const QString&, const QString&,
                                         const QString&) override
    {
        return std::nullopt;
    }
    std::optional<QString> saveFile(QWidget*, const QString&, const QString&, const QString&,
                                    const QString&) override
    {
        return std::nullopt;
    }
    std::optional<Font> font(QWidget*, const Font& initial, int, int) override { return initial; }

    std::optional<QString> file; // what the next file dialog chooses
};

class Silence : public Sounds
{
public:
    void play(const QString&) override {}
    void beep() override {}
};

class NoDesktop : public Shell
{
public:
    bool openUrl(const QString&) override { return true; }
    bool openPath(const QString&) override { return true; }
    bool startProgram(const QString&, const QStringList&) override { return true; }
};

void Say(const QByteArray& line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Counts the lines of text one window's link brings in, and says so for each.
class TextCounter : public QObject
{
public:
    TextCounter(QWidget* window, TkivSocket* socket, int command, const char* event)
        : QObject(window), m_socket(socket), m_command(command), m_event(event)
    {
        connect(socket, &LineSocket::lineReceived, this, [this](const QByteArray& piece) {
            if (TPar::ParseLine(piece).command == m_command)
                Say(m_event + ' ' + QByteArray::number(++m_count));
        });
    }
    TkivSocket* socket() const { return m_socket; }

private:
    QPointer<TkivSocket> m_socket;
    int m_command;
    QByteArray m_event;
    int m_count = 0;
};

// What the member does with the windows the main window opens, looked at every few
// milliseconds: a request is answered Yes, a chat says when it is under way, a room when it
// lists the member, a receiving window when its file is in.
class Member : public QObject
{
public:
    Member(TfrmMain& main, YesPrompts& prompts, QString name)
        : m_main(main), m_prompts(prompts), m_name(std::move(name))
    {
        m_look.setInterval(20);
        connect(&m_look, &QTimer::timeout, this, [this] { GuardSlot([&] { look(); }); });
        m_look.start();
    }

    void command(const QByteArray& line)
    {
        const QList<QByteArray> words = line.trimmed().split(' ');
        const QByteArray& verb = words.value(0);
        if (verb == "chat" && words.size() >= 2) {
            m_main.InviteToPrivateChat(QString::fromUtf8(words[1]));
        } else if (verb == "say" && words.size() >= 2) {
            TfrmPChat* chat = openChat();
            for (int i = 0, n = words[1].toInt(); chat && i < n; ++i)
                chat->SendText(Text(m_said++));
        } else if (verb == "join" && words.size() >= 2) {
            m_main.JoinRoom(QString::fromUtf8(words[1]));
        } else if (verb == "roomsay" && words.size() >= 2) {
            TfrmChat* room = openRoom();
            for (int i = 0, n = words[1].toInt(); room && i < n; ++i)
                room->SendText(Text(m_said++));
        } else if (verb == "send" && words.size() >= 3) {
            offer(QString::fromUtf8(words[1]), QString::fromUtf8(words[2]));
        } else if (verb == "close") {
            m_closing = true;
            for (QWidget* form : m_main.Forms()) {
                if (qobject_cast<TfrmPChat*>(form) || qobject_cast<TfrmChat*>(form) ||
                    qobject_cast<TfrmFilesIn*>(form) || qobject_cast<TfrmFileOut*>(form))
                    form->close();
            }
        }
    }

private:
    static QString Text(int i)
    {
        return QStringLiteral("line %1 of the soak, as long as a line a member types").arg(i);
    }

    // The file wizard, as the member goes through it: Next, an image, Next, Browse... for the
    // picture, Next, Finish.
    void offer(const QString& user, const QString& picture)
    {
        m_main.StartFileWizard(user);
        TfrmFileWiz* wiz = nullptr;
        for (QWidget* form : m_main.Forms()) {
            if (auto* w = qobject_cast<TfrmFileWiz*>(form); w && w->isVisible())
                wiz = w;
        }
        if (!wiz)
            return;
        wiz->Button1->click();
        wiz->RadioImg->click();
        wiz->Button1->click();
        m_prompts.file = picture;
        wiz->ButBrowseImg->click();
        wiz->Button1->click();
        wiz->Button1->click();
    }

    TfrmPChat* openChat() const
    {
        for (QWidget* form : m_main.Forms()) {
            auto* chat = qobject_cast<TfrmPChat*>(form);
            if (chat && chat->isVisible() && chat->Authorized())
                return chat;
        }
        return nullptr;
    }

    TfrmChat* openRoom() const
    {
        for (QWidget* form : m_main.Forms()) {
            auto* room = qobject_cast<TfrmChat*>(form);
            if (room && room->isVisible())
                return room;
        }
        return nullptr;
    }

    // Hooks a counter on the window's link, once per link; it goes with its window.
    void Count(QWidget* window, TkivSocket* socket, int command, const char* event)
    {
        if (!socket)
            return;
        m_counters.removeAll(nullptr);
        for (const QPointer<TextCounter>& c : m_counters) {
            if (c->parent() == window && c->socket() == socket)
                return;
        }
        m_counters << new TextCounter(window, socket, command, event);
    }

    void look()
    {
        bool open = false;
        for (QWidget* form : m_main.Forms()) {
            if (auto* request = qobject_cast<TfrmRequest*>(form)) {
                if (request->isVisible() && request->Button1->isEnabled())
                    request->Button1->click();
            } else if (auto* chat = qobject_cast<TfrmPChat*>(form)) {
                open = true;
                Count(chat, chat->Socket(), PEER_TEXT, "heard");
                if (chat->Authorized() && !form->property("soakSeen").toBool()) {
                    form->setProperty("soakSeen", true);
                    Say("chat");
                }
            } else if (auto* room = qobject_cast<TfrmChat*>(form)) {
                open = true;
                Count(room, room->Socket(), ROOM_TEXT, "roomheard");
                if (room->Users().contains(m_name) && !form->property("soakSeen").toBool()) {
                    form->setProperty("soakSeen", true);
                    Say("joined");
                }
            } else if (auto* in = qobject_cast<TfrmFilesIn*>(form)) {
                open = true;
                if (in->StatusText() == QStringLiteral("Transfer completed") &&
                    !form->property("soakSeen").toBool()) {
                    form->setProperty("soakSeen", true);
                    const QString file = in->FTargetFile();
                    Say("received " + QByteArray::number(QFileInfo(file).size()));
                    QFile::remove(file);
                    in->close();
                }
            } else if (qobject_cast<TfrmFileOut*>(form)) {
                open = true;
            }
        }
        if (m_closing && !open) {
            m_closing = false;
            Say("closed");
        }
        const QStringList& errors = m_main.FErrorLog();
        for (qsizetype i = m_errorsSeen; i < errors.size(); ++i)
            std::fprintf(stderr, "%s error log: %s\n", qPrintable(m_name), qPrintable(errors[i]));
        m_errorsSeen = errors.size();
    }

    TfrmMain& m_main;
    YesPrompts& m_prompts;
    QString m_name;
    QTimer m_look;
    QList<QPointer<TextCounter>> m_counters;
    int m_said = 0;
    bool m_closing = false;
    qsizetype m_errorsSeen = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: kivbench_soak_member NAME PASSWORD CODE SERVER_PORT "
                             "PROFILE_FOLDER\n");
        return 2;
    }
    RaiseOpenFileLimit();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    KivApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    const QString name = QString::fromUtf8(argv[1]);
    const QString profile = QDir(QString::fromLocal8Bit(argv[5])).absolutePath();
    QDir().mkpath(profile + "/config");
    QDir().mkpath(profile + "/data");

    RegistryFile registry(profile + "/config/registry.json");
    ProtectorSodium protector(profile + "/config/protector.key");
    NoDesktop shell;
    YesPrompts prompts;
    Silence sounds;
    MemberContext ctx;
    ctx.registry = &registry;
    ctx.protector = &protector;
    ctx.shell = &shell;
    ctx.prompts = &prompts;
    ctx.sounds = &sounds;
    ctx.programDir = QStringLiteral(KIV_PROGRAM_DIR "/");
    ctx.dataDir = profile + "/data/";
    // The lists come every two seconds, the crowd's comings and goings with them.
    ctx.timings.refreshMs = 2000;
    {
        TReg reg(ctx);
        reg.WriteString("User", "UserName", name);
        reg.WriteProtected("User", "Password", QString::fromUtf8(argv[2]));
        reg.WriteProtected("User", "Authentication", QString::fromUtf8(argv[3]));
        reg.WriteString("User", "Rating", "0");
        reg.WriteString("User", "Sex", "1");
        reg.WriteString("Server", "IP", "127.0.0.1");
        reg.WriteString("Server", "Port", QString::fromUtf8(argv[4]));
        reg.WriteString("Server", "ListenPort", "0");
    }

    TfrmMain main(ctx);
    app.SetErrorSink([&main](const QString& line) { main.LogError(line); });
    main.Listener().SetListenAddress(NetAddress::LocalHost());
    Member member(main, prompts, name);

    // Online once the server lists the member and the listener listens: its port becomes
    // the member's listen port, so that the invitations carry it.
    QTimer online;
    online.setInterval(20);
    QObject::connect(&online, &QTimer::timeout, &main, [&] {
        if (main.Session().State() != SessionState::LoggedOn || !main.Listener().IsListening())
            return;
        online.stop();
        const quint16 port = main.Listener().ServerPort();
        main.Settings().FListenPort = QString::number(port);
        Say("online " + QByteArray::number(port));
    });
    online.start();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &main, [&] {
        char chunk[512];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            input.setEnabled(false);
            main.QueryEndSession();
            QCoreApplication::exit(0);
            return;
        }
        pending.append(chunk, n);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            GuardSlot([&] { member.command(line); });
        }
    });

    QTimer::singleShot(0, &main, [&main] { main.Start(); });
    const int code = app.exec();
    app.SetErrorSink({});
    return code;
}
