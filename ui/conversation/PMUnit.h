#pragma once

#include "core/MemberContext.h"
#include "ui/conversation/ConversationHost.h"
#include "ui/conversation/ConversationWindow.h"

#include <QString>

// The private message window: messages and sounds with one partner through its host's
// server connection. It has no connection, timer or socket of its own. The main window makes
// it (owner and host), sets FPartner before showing it and hands it what the server relays
// for that partner; it frees itself when closed.
//   auto* pm = new TfrmPM(ctx, host, userName, mainWindow);
//   pm->FPartner = "anna";
//   pm->show();
class TfrmPM : public TConversationWindow
{
    Q_OBJECT

public:
    // `userName` is the member's name (TfrmMain::FUserName); the window is a top-level
    // window of its own with `owner` as its parent.
    TfrmPM(const MemberContext& ctx, PMHost& host, const QString& userName,
           QWidget* owner = nullptr);
    ~TfrmPM() override;

    QString FPartner; // set once, before the window is shown

    // --- What the main window hands on (the whole parameter text of the command) ------------
    // Each throws std::invalid_argument when a parameter it reads is missing or not a number;
    // the main window logs that and drops the command.
    // 1051: the line in the sender's font (unless the override is on), the text-in alert
    // when not in front (`alert`), the status time.
    void ShowIncomingMessage(const QString& params, bool alert = true);
    // 1054: a system line and the sound; an index outside 0..50 plays nothing.
    void ShowIncomingSound(const QString& params);
    // 1052 (the user name): to the front and the offline box.
    void ShowPartnerOffline(const QString& user);
    void ShowBlockedNotice(const QString& params); // 1056
    void ShowRefusedNotice(const QString& params); // 1058

    // --- Sending ---------------------------------------------------------------------------
    // Builds 1050 and hands it to the host (sent only while connected); the own line is
    // shown either way. A text whose frame would not fit a line is refused with a box, and
    // false is returned: nothing is sent or shown.
    bool SendText(const QString& text) override;
    bool LinkUp() const override;
    // Builds 1053 and hands it to the host; the sound plays here in any case.
    void SendSound(int index) override;

    // --- Handlers --------------------------------------------------------------------------
    void FormShow() override;
    void ActionCamExecute();
    void ActionPChatExecute();

    // Widgets and actions of this window's own.
    QToolBar* TBMain = nullptr;
    QWidget* PTop = nullptr;
    TBanner* ImgUrl = nullptr;
    QWidget* PTB = nullptr;
    QWidget* PBot = nullptr;

    QAction* ActionCam = nullptr;
    QAction* ActionPChat = nullptr;

protected:
    QString ActionUser() const override { return FPartner; }
    qsizetype InputRoom() const override;
    bool MemoOutKeyPress(QKeyEvent* event) override;
    bool MemoOutKeyUp(QKeyEvent* event) override;

private:
    // The actions, the form and the menus.
    void BuildForm();
    void BuildActions();
    void BuildMenu();

    PMHost& m_pmHost;
};
