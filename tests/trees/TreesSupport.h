#pragma once

#include "fakes/TwoMemberNet.h"

#include <QStringList>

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

// A member of the test network whose window refreshes its lists every 100 ms.
struct TreeMember : NetMember<RecordingMain>
{
    TreeMember() { ctx.timings.refreshMs = 100; }

    // The server alone in the settings store, as before the first logon.
    void storeServer(quint16 port);
    // Makes and shows the window; the show connects (or runs the wizard).
    RecordingMain& open();

    QString friendSound() const { return soundFile("friend.wav"); }
};

QStringList rootCaptions(const QTreeWidget* tree);
QStringList childCaptions(const QTreeWidget* tree, int root);
int imageOf(const QTreeWidgetItem* item);
// The child of root `root` with that caption; nullptr when none.
QTreeWidgetItem* childNamed(const QTreeWidget* tree, int root, const QString& caption);
bool anyLineContains(const QStringList& lines, const QString& part);
