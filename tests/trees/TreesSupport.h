#pragma once

#include "fakes/TestMember.h"
#include "ui/main/Main.h"

#include <QStringList>
#include <memory>

class QTreeWidget;
class QTreeWidgetItem;

// The main window with the operations that open other windows recorded, in order, as
// "pm:<user>", "room:<room>", "cam:<user>" and "request:<user>".
class RecordingMain : public TfrmMain
{
public:
    using TfrmMain::TfrmMain;
    void OpenPMWindow(const QString& user) override { calls << "pm:" + user; }
    void JoinRoom(const QString& room) override { calls << "room:" + room; }
    void ViewPublicCam(const QString& user) override { calls << "cam:" + user; }
    void RequestCamView(const QString& user) override { calls << "request:" + user; }

    QStringList calls;
};

// A member whose window finds the built assets and refreshes its lists every 100 ms.
struct TreeMember : TestMember
{
    TreeMember();

    // The logon values in the settings store, the server on 127.0.0.1 at port.
    void storeLogon(const QString& user, const QString& password, const QString& code, int rating,
                    int gender, quint16 port);
    void storeServer(quint16 port);
    // Makes and shows the window; the show connects (or runs the wizard).
    RecordingMain& open();

    QString friendSound() const { return ctx.programDir + "Sounds/friend.wav"; }

    std::unique_ptr<RecordingMain> window;
};

QStringList rootCaptions(const QTreeWidget* tree);
QStringList childCaptions(const QTreeWidget* tree, int root);
int imageOf(const QTreeWidgetItem* item);
// The child of root `root` with that caption; nullptr when none.
QTreeWidgetItem* childNamed(const QTreeWidget* tree, int root, const QString& caption);
bool anyLineContains(const QStringList& lines, const QString& part);
