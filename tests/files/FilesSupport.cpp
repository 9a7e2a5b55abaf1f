/*
 * Helpers that drive members' real windows as a user would. SignOn creates the account and logs
 * the member on. The wizard helpers click through the wizard's pages, each browse answered from a
 * file queued on the member's scripted prompts just before its button is clicked. AcceptTransfer
 * polls for the request dialog, presses "Yes" and returns the receiving window that click opened.
 * SendWindowWatcher filters every event in the application and hands each sending window to its
 * callback when it is shown.
 */
#include "FilesSupport.h"

#include "fakes/TestMain.h"

#include <QApplication>
#include <QEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <algorithm>

SendWindowWatcher::SendWindowWatcher(std::function<void(TfrmFileOut*)> shown)
    : m_shown(std::move(shown))
{
    // Filtering the whole application lets it see Show events of windows the test never holds.
    qApp->installEventFilter(this);
}

SendWindowWatcher::~SendWindowWatcher()
{
    qApp->removeEventFilter(this);
}

bool SendWindowWatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show) {
        if (auto* out = qobject_cast<TfrmFileOut*>(watched))
            m_shown(out);
    }
    // Returning false passes every event on to its target, so watching changes nothing.
    return false;
}

PeerMain& SignOn(KivNet& net, PeerMember& member, const QString& name, const QString& code)
{
    // For example, "alice" gets the password "alice-pw". The code is passed along unchanged.
    const QString password = name + "-pw";
    net.addAccount(name, password, code);
    member.storeLogon(net, name, password, code);
    PeerMain& main = member.logOn(net);
    main.receiveFiles = true;
    return main;
}

TfrmFileWiz* OpenWizardOnChoosePage(TfrmMain& main, const QString& user, bool files)
{
    main.StartFileWizard(user);
    const QList<TfrmFileWiz*> wizards = WindowsOf<TfrmFileWiz>(main);
    if (wizards.isEmpty())
        return nullptr;
    // The list is newest first, so first() is the wizard just opened.
    TfrmFileWiz* wiz = wizards.first();
    // The first click leaves the opening page. The radio button chooses files or a picture, and
    // the second click moves on to the choosing page.
    wiz->Button1->click();
    (files ? wiz->RadioButton1 : wiz->RadioImg)->click();
    wiz->Button1->click();
    return wiz;
}

namespace {

QString Finish(TfrmFileWiz* wiz, const std::function<void()>& browse)
{
    if (!wiz)
        return {};
    browse();
    // Button1 is enabled only once the browse left an accepted choice. Otherwise the wizard stops
    // here and the path is empty.
    if (!wiz->Button1->isEnabled())
        return {};
    // Read while still on the choosing page, before the wizard moves on.
    const QString path = wiz->FPath;
    // One click reaches the last page, whose button must read "Finish"; the second click presses
    // it.
    wiz->Button1->click();
    EXPECT_EQ(wiz->Button1->text(), "Finish");
    wiz->Button1->click();
    return path;
}

} // namespace

QString OfferPicture(PeerMember& from, const QString& user, const QString& picture)
{
    TfrmFileWiz* wiz = OpenWizardOnChoosePage(*from.window, user, false);
    return Finish(wiz, [&] {
        // Queued before the click, because the browse takes its answer from this queue.
        from.prompts.files.enqueue(picture);
        wiz->ButBrowseImg->click();
    });
}

QString OfferFiles(PeerMember& from, const QString& user, const QStringList& files)
{
    TfrmFileWiz* wiz = OpenWizardOnChoosePage(*from.window, user, true);
    return Finish(wiz, [&] {
        from.prompts.fileLists.enqueue(files);
        wiz->ButBrowseFiles->click();
    });
}

TfrmFilesIn* AcceptTransfer(PeerMember& member, const QString& caption)
{
    TfrmRequest* dialog = nullptr;
    // Polls until a dialog with that caption is open. If several share it, the last one in the
    // list wins. If the wait ends without one, the result is nullptr.
    kivWaitFor([&] {
        for (TfrmRequest* r : OpenRequests(*member.window)) {
            if (r->windowTitle() == caption)
                dialog = r;
        }
        return dialog != nullptr;
    });
    if (!dialog)
        return nullptr;
    // Counted before the click, so only a window this "Yes" opened is returned. Being newest, it
    // is first in the list.
    const int before = int(WindowsOf<TfrmFilesIn>(*member.window).size());
    dialog->Button1->click();
    const QList<TfrmFilesIn*> windows = WindowsOf<TfrmFilesIn>(*member.window);
    return windows.size() > before ? windows.first() : nullptr;
}

bool PlayedComplete(const PeerMember& member)
{
    return std::any_of(member.sounds.played.begin(), member.sounds.played.end(),
                       [](const QString& file) { return file.endsWith("complete.wav"); });
}

QString FilesOf(PeerMember& member)
{
    return member.window->FFilesDir;
}

QList<QByteArray> Contents(const QStringList& files)
{
    QList<QByteArray> bytes;
    for (const QString& file : files)
        bytes << ReadFile(file);
    return bytes;
}
