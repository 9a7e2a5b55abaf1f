// The member's side of the room bench: the real room window with its real room link to the
// bench's room service on 127.0.0.1, in front and in sight, as a member in a room has it.
// Reports on stdout:
//   "view W H" and "list W H"  once the window is shown: the sizes of the view and the list;
//   "painted N"                after a paint of the view that followed a frame, N the frames
//                              read so far (the report runs once the paint pass is over).
//   kivbench_room_member PORT
#include "bench/room/BenchChatHost.h"
#include "bench/room/PaintReport.h"
#include "fakes/TestMember.h"
#include "ui/conversation/ChatUnit.h"
#include "ui/conversation/ConversationView.h"

#include <QApplication>
#include <QListWidget>

#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    RoomBench::ChoosePlatform();
    QApplication app(argc, argv);
    const quint16 port = quint16(std::atoi(argv[1]));

    TestMember m;
    m.ctx.programDir = QStringLiteral(KIV_PROGRAM_DIR) + "/";
    BenchChatHost host(port);
    auto* chat = new TfrmChat(m.ctx, host, QStringLiteral("member"), QStringLiteral("0"),
                              QStringLiteral("1"));
    TConversationText* text = chat->View().View();
    QWidget* viewport = text->viewport();
    RoomBench::PaintReport report(viewport);
    QObject::connect(chat->Socket(), &LineSocket::lineReceived, &report,
                     &RoomBench::PaintReport::FrameRead);
    chat->EnterRoom(QStringLiteral("Lobby"));
    chat->activateWindow();
    chat->raise();
    QCoreApplication::processEvents();
    report.Announce(text->size(), chat->UserList->size());
    return app.exec();
}
