// The main window's side of the preferences window and the About box: opening them, taking
// the stored preferences back, and the operator commands.

#include "core/DataUnit.h"
#include "core/ParserModule.h"
#include "core/protocol/Commands.h"
#include "ui/main/Main.h"
#include "ui/platform/WindowFrame.h"

TfrmPref* TfrmMain::ActionPrefsExecute()
{
    auto* prefs = new TfrmPref(m_ctx, *this, this);
    AddForm(prefs);
    prefs->show();
    return prefs;
}

TfrmAbout* TfrmMain::ActionAboutExecute()
{
    auto* box = new TfrmAbout(m_ctx, *this, this);
    AddForm(box);
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
    return box;
}

void TfrmMain::ReloadSettings()
{
    const QString camPort = m_settings.FCamListenPort;
    ReloadMainSettings(m_reg, m_settings, [this](const QString& text) { LogError(text); });
    // The session takes its new endpoint when it next connects; the listeners move now, as
    // far as they can, so that the next invitation reaches them.
    MoveListener();
    MoveCamServer(camPort);
    // A window in the tray stays there.
    SetStaysOnTop(this, m_settings.FStayOnTop);
}

void TfrmMain::ReloadServer()
{
    m_session->SendServerCommand(SRV_RELOAD, QString());
}

void TfrmMain::BootUser(const QString& user)
{
    // Only a name the network can issue names a member, and it cannot break the frame.
    if (!IsValidUserName(user))
        return;
    m_session->SendServerCommand(SRV_BOOT_USER, TPar::JoinParams({user}));
}
