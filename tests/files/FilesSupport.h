#pragma once

#include "PeerChatSupport.h"
#include "TransferSupport.h"

#include "ui/conversation/FileWiz.h"
#include "ui/conversation/FilesIn.h"
#include "ui/conversation/FilesOut.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

// The open windows of one kind that a main window made, newest first.
template <typename Window> QList<Window*> WindowsOf(TfrmMain& main)
{
    QList<Window*> found;
    for (QWidget* form : main.Forms()) {
        if (auto* w = qobject_cast<Window*>(form))
            found << w;
    }
    return found;
}

// Runs `shown` for every sending window as it is shown, before any event of its link: the
// test can hook the window's signals in time.
class SendWindowWatcher : public QObject
{
public:
    explicit SendWindowWatcher(std::function<void(TfrmFileOut*)> shown);
    ~SendWindowWatcher() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(TfrmFileOut*)> m_shown;
};

// The member `name` on the started network: its account (password `name` + "-pw"), its logon
// values and its main window, logged on; "Yes" to a file invitation opens the real receiving
// window.
PeerMain& SignOn(KivNet& net, PeerMember& member, const QString& name, const QString& code);

// The member's wizard for `user`, opened as "Send File" opens it, on the page of the files.
TfrmFileWiz* OpenWizardOnChoosePage(TfrmMain& main, const QString& user, bool files);
// The whole wizard: the picture (or the files, zipped) offered to `user`, Finish pressed.
// The path offered; empty when the wizard did not get to Finish.
QString OfferPicture(PeerMember& from, const QString& user, const QString& picture);
QString OfferFiles(PeerMember& from, const QString& user, const QStringList& files);

// Waits for the member's request dialog with that caption, answers "Yes" and returns the
// receiving window it opened.
TfrmFilesIn* AcceptTransfer(PeerMember& member, const QString& caption);

// The member played esComplete.
bool PlayedComplete(const PeerMember& member);
// The member's Files folder.
QString FilesOf(PeerMember& member);
// The bytes of the file, or of each file of the list, in the same order.
QList<QByteArray> Contents(const QStringList& files);
