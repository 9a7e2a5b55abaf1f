// The private chat window's dispatcher, offscreen, on the connecting side of a real loopback
// link to the inviter, bob, who sends the input and then closes. Checked after every line the
// window is handed: a command outside the chat's vocabulary, or one whose parameters cannot be
// read, ends the link then and there; the window counts as authorised exactly from bob's
// acceptance; bob stays bob, whatever names the lines carry; a cam or voice invitation is
// taken to come from the address of the chat link, whatever its parameters say. The window
// writes nothing but whole frames: its opening for each greeting, and the answers to the
// invitations (unable, or declined when the member says no to the one still asked).
#include "FuzzGui.h"
#include "FuzzLink.h"
#include "FuzzMember.h"

#include "core/ParserModule.h"
#include "core/kivSocket.h"
#include "core/protocol/Commands.h"
#include "fakes/PChatHostIdle.h"
#include "ui/conversation/PChatUnit.h"

#include <QPointer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzGuiApp();
    FuzzMember m;
    PChatHostIdle host;
    auto* chat = new TfrmPChat(m.ctx, host, QStringLiteral("me"));
    chat->FPartner = QStringLiteral("bob");
    FuzzFar bob;
    chat->StartConnecting(QStringLiteral("127.0.0.1"), FuzzFar::ListenPort());
    const QPointer<TkivSocket> socket = chat->Socket();
    FUZZ_CHECK(bob.Accept());
    FuzzSpin([&] { return chat->LinkConnected(); });

    static const QList<int> vocabulary{PEER_HELLO,        PEER_CHAT_ACCEPTED, PEER_TEXT,
                                       PEER_SOUND,        PEER_TYPING,        PEER_CAM_INVITE,
                                       PEER_VOICE_INVITE, PEER_CAM_DECLINED,  PEER_VOICE_DECLINED,
                                       PEER_VOICE_UNABLE};
    bool ended = false;
    bool accepted = false;
    qsizetype handed = 0;
    // Not the window: it takes its own connections off the socket when it ends the link.
    QObject observer;
    QObject::connect(socket, &LineSocket::lineReceived, &observer, [&](const QByteArray& piece) {
        FUZZ_CHECK(!ended);
        handed += piece.size();
        const QString prepared = TPar::PreparedLine(piece);
        if (prepared.isEmpty())
            return;
        const TPar::Line line = TPar::ParseLine(piece);
        if (line.command == PEER_CHAT_ACCEPTED)
            accepted = true;
        // Only these can fail to read their parameters (and end the link for it).
        const bool mayFail = line.command == PEER_TEXT || line.command == PEER_SOUND ||
                             line.command == PEER_VOICE_INVITE;
        if (!vocabulary.contains(line.command))
            FUZZ_CHECK(!chat->LinkConnected());
        else if (!mayFail)
            FUZZ_CHECK(chat->LinkConnected());
        ended = !chat->LinkConnected();
        FUZZ_CHECK(chat->Authorized() == (accepted && !ended));
        FUZZ_CHECK(!chat->Authorized() || chat->LinkConnected());
        FUZZ_CHECK(chat->FPartner == QStringLiteral("bob"));
        if (accepted)
            FUZZ_CHECK(chat->windowTitle() == QStringLiteral("bob - Private Chat"));
        FUZZ_CHECK(chat->FCamAddr.isEmpty() || chat->FCamAddr == QStringLiteral("127.0.0.1"));
        FUZZ_CHECK(chat->FVoiceAddr.isEmpty() || chat->FVoiceAddr == QStringLiteral("127.0.0.1"));
        if (socket)
            socket->flush();
    });

    // The end of the input comes once every line was handed on (or the link has ended); the
    // member declines the invitation still asked about before that.
    const QByteArray input = FuzzBytes(data, size);
    const qsizetype lines = FuzzLinesSize(input);
    bob.Send(input);
    FuzzSpin([&] { return ended || handed >= lines; });
    if (chat->LinkConnected() && chat->FPendingInvitation >= 0) {
        chat->ButDeclineClick();
        if (socket)
            socket->flush();
    }
    bob.EndSending();
    FuzzSpin([&] { return !socket || socket->state() == LineSocket::State::Closed; });
    bob.WaitClosed();

    const QList<QByteArray> allowed{TPar::BuildFrame(PEER_CHAT_OPEN, QStringLiteral("me")),
                                    TPar::BuildFrame(PEER_VOICE_UNABLE, QString()),
                                    TPar::BuildFrame(PEER_CAM_DECLINED, QString()),
                                    TPar::BuildFrame(PEER_VOICE_DECLINED, QString())};
    for (const QByteArray& frame : FuzzLines(bob.Received()))
        FUZZ_CHECK(allowed.contains(frame));
    delete chat;
    FuzzSettle();
    return 0;
}
