// Private messages, sounds and notices through the server: what the private message windows
// send, and the routing of what the server relays to the window of the right partner, with
// the blocked list and the message policy on the way in.

#include "core/MessageParams.h"
#include "core/PrivateMessages.h"
#include "ui/conversation/PMUnit.h"
#include "ui/main/Main.h"

#include <QApplication>

#include <exception>
#include <stdexcept>

namespace {

// A relayed command comes from another member: whatever it holds, its failure is logged and
// the command dropped here, so it can never end the member's own session.
template <typename Body> void handleRelayed(TfrmMain& main, Body&& body)
{
    try {
        body();
    } catch (const std::exception&) {
        main.LogError(QStringLiteral("Server Command"));
    } catch (...) {
        main.LogError(QStringLiteral("Server Command"));
    }
}

QString userOrThrow(int code, const QString& params)
{
    const std::optional<QString> user = PM::UserOf(code, params);
    if (!user)
        throw std::invalid_argument("relayed command: missing user");
    return *user;
}

} // namespace

void TfrmMain::SendPrivateMessage(const QString& params)
{
    if (m_session->IsConnected())
        m_session->SendServerCommand(SRV_PM_SEND, params);
}

bool TfrmMain::ServerOnline() const
{
    return m_session->IsConnected();
}

void TfrmMain::SendSound(const QString& params)
{
    if (m_session->IsConnected())
        m_session->SendServerCommand(SRV_SOUND_SEND, params);
}

TfrmPM* TfrmMain::FindPMWindow(const QString& user) const
{
    // A window the member has closed is only waiting to be freed: what comes for the user
    // now goes to a new window, not down with that one.
    QWidget* form = FindFormStartingWith(QStringLiteral("frmPM"), [&user](QWidget* w) {
        const auto* pm = qobject_cast<TfrmPM*>(w);
        return pm && pm->isVisible() && pm->FPartner == user;
    });
    return qobject_cast<TfrmPM*>(form);
}

namespace {

// A new window for the user, owned and registered by the main window, not yet shown.
TfrmPM* makePMWindow(TfrmMain& main, const QString& user)
{
    auto* pm = new TfrmPM(main.Context(), main, main.Settings().FUserName, &main);
    pm->FPartner = user;
    main.AddForm(pm);
    return pm;
}

// The user's window, made and shown in its normal state when none is open.
TfrmPM* windowFor(TfrmMain& main, const QString& user)
{
    if (TfrmPM* pm = main.FindPMWindow(user))
        return pm;
    TfrmPM* pm = makePMWindow(main, user);
    pm->show();
    return pm;
}

} // namespace

void TfrmMain::OpenPMWindow(const QString& user)
{
    try {
        if (TfrmPM* pm = FindPMWindow(user)) {
            if (pm->isMinimized())
                pm->showNormal();
            pm->raise();
            pm->activateWindow();
            return;
        }
        makePMWindow(*this, user)->show();
    } catch (const std::exception&) {
        LogError(QStringLiteral("Initializing PM"));
    }
}

void TfrmMain::ReceivePrivateMessage(const QString& params)
{
    handleRelayed(*this, [&] {
        const QString sender = userOrThrow(SRV_PM, params);
        const PM::Verdict verdict = PM::MessageVerdict(*m_dataMod, m_settings.FMsgStatus, sender);
        if (const std::optional<int> answer = PM::AnswerCommand(verdict)) {
            if (m_session->IsConnected())
                m_session->SendServerCommand(*answer,
                                             PM::AnswerParams(sender, m_settings.FUserName));
            return;
        }
        if (TfrmPM* pm = FindPMWindow(sender)) {
            pm->ShowIncomingMessage(params);
            return;
        }
        // The line is read before the window exists on screen: a message that cannot be
        // read leaves no empty window behind.
        std::unique_ptr<TfrmPM> made(makePMWindow(*this, sender));
        made->ShowIncomingMessage(params, false);
        TfrmPM* pm = made.release();
        const bool minimised = m_settings.FPMType == 1;
        if (minimised)
            pm->setWindowState(pm->windowState() | Qt::WindowMinimized);
        pm->show();
        if (minimised)
            QApplication::alert(pm);
        TPar(m_ctx).PlayEventSound(esIncoming);
    });
}

void TfrmMain::ReceiveSound(const QString& params)
{
    handleRelayed(*this, [&] {
        const QString sender = userOrThrow(SRV_SOUND, params);
        if (const std::optional<int> answer =
                PM::AnswerCommand(PM::SoundVerdict(*m_dataMod, sender))) {
            if (m_session->IsConnected())
                m_session->SendServerCommand(*answer,
                                             PM::AnswerParams(sender, m_settings.FUserName));
            return;
        }
        // A sound that cannot be read opens no window.
        if (!ReadSoundMessage(params))
            throw std::invalid_argument("sound: unreadable");
        windowFor(*this, sender)->ShowIncomingSound(params);
    });
}

void TfrmMain::PartnerOffline(const QString& params)
{
    handleRelayed(*this, [&] {
        const QString user = userOrThrow(SRV_PM_OFFLINE, params);
        if (TfrmPM* pm = FindPMWindow(user))
            pm->ShowPartnerOffline(user);
    });
}

void TfrmMain::BlockedNotice(const QString& params)
{
    handleRelayed(*this, [&] {
        windowFor(*this, userOrThrow(SRV_BLOCKED_NOTICE, params))->ShowBlockedNotice(params);
    });
}

void TfrmMain::RefusedNotice(const QString& params)
{
    handleRelayed(*this, [&] {
        windowFor(*this, userOrThrow(SRV_REFUSED_NOTICE, params))->ShowRefusedNotice(params);
    });
}
