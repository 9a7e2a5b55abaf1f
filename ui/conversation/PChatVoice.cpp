// The private chat window's voice: the invitation and its panel, the voice controls, the level
// meters and the voice module's calls. The voice links themselves are the module's
// (media/VoiceMod.h).

#include "ui/conversation/PChatUnit.h"

#include "core/PeerChatLink.h"
#include "core/protocol/Commands.h"
#include "platform/Prompts.h"
#include "platform/RandomToken.h"
#include "ui/media/LevelMeter.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include <stdexcept>

namespace {

const QString UnableToVoice = QStringLiteral(
    "Your computer is unable to do voice at this time, please run the audio wizard.");

QColor Colour(TColor value)
{
    return QColor::fromRgb(ColorToRgb(value));
}

// The invitation panel over the view: a card in the window colour framed in the panel colour,
// as the window's other panels are, that hides what lies under it.
class InvitationPanel : public QFrame
{
public:
    explicit InvitationPanel(QWidget* parent) : QFrame(parent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Colour(clKivForm));
        p.setPen(QPen(Colour(clKivPanel), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

} // namespace

// --- Building --------------------------------------------------------------------------------

void TfrmPChat::BuildInvitationPanel()
{
    PReq = new InvitationPanel(PMid);
    PReq->setObjectName(QStringLiteral("PReq"));
    PReq->setGeometry(8, 8, 353, 57);
    LabReq = new QLabel(PReq);
    LabReq->setObjectName(QStringLiteral("LabReq"));
    LabReq->setTextFormat(Qt::PlainText);
    // Two lines clear of the frame and above the buttons.
    LabReq->setGeometry(6, 3, 341, 26);
    LabReq->setWordWrap(true);
    LabReq->setText(QStringLiteral("User has invited you to view their web cam. Accept?"));
    ButAccept = new QToolButton(PReq);
    ButAccept->setObjectName(QStringLiteral("ButAccept"));
    ButAccept->setText(QStringLiteral("Accept"));
    ButAccept->setGeometry(219, 28, 57, 24);
    ButDecline = new QToolButton(PReq);
    ButDecline->setObjectName(QStringLiteral("ButDecline"));
    ButDecline->setText(QStringLiteral("Decline"));
    ButDecline->setGeometry(283, 28, 57, 24);
    connect(ButAccept, &QToolButton::clicked, this, &TfrmPChat::ButAcceptClick);
    connect(ButDecline, &QToolButton::clicked, this, &TfrmPChat::ButDeclineClick);
    PReq->hide();

    TimeReq = new QTimer(this);
    TimeReq->setObjectName(QStringLiteral("TimeReq"));
    TimeReq->setInterval(m_ctx.timings.invitationMs);
    connect(TimeReq, &QTimer::timeout, this, &TfrmPChat::TimeReqTimer);
}

void TfrmPChat::BuildVoiceControls()
{
    PVoice = new QWidget(PMemoOut);
    PVoice->setObjectName(QStringLiteral("PVoice"));
    PVoice->setFixedSize(180, 44);

    TalkButton = new QToolButton(PVoice);
    TalkButton->setObjectName(QStringLiteral("TalkButton"));
    TalkButton->setText(QStringLiteral("Talk"));
    TalkButton->setToolTip(QStringLiteral("Press and hold down to talk"));
    TalkButton->setGeometry(0, 0, 43, 44);
    TalkButton->setEnabled(false);

    VoiceBar = new QSlider(Qt::Vertical, PVoice);
    VoiceBar->setObjectName(QStringLiteral("VoiceBar"));
    VoiceBar->setGeometry(48, 0, 20, 44);
    VoiceBar->setRange(0, 10);
    VoiceBar->setValue(2);
    // Position 0, the loudest, is at the top.
    VoiceBar->setInvertedAppearance(true);
    VoiceBar->setTickPosition(QSlider::TicksLeft);
    VoiceBar->setToolTip(QStringLiteral("Adjust Speaker Volume"));
    VoiceBar->setEnabled(false);
    auto* popVoice = new QMenu(VoiceBar);
    popVoice->setObjectName(QStringLiteral("PopVoice"));
    popVoice->addAction(ActionMic);
    popVoice->addAction(ActionSpeakers);
    VoiceBar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(VoiceBar, &QWidget::customContextMenuRequested, this,
            [this, popVoice](const QPoint& at) { popVoice->popup(VoiceBar->mapToGlobal(at)); });

    const TLevelMeter::Style meter{1, 2, Colour(clKivPanel), Colour(clKivForm)};
    PBOut = new TLevelMeter(meter, PVoice);
    PBOut->setObjectName(QStringLiteral("PBOut"));
    PBOut->setGeometry(74, 0, 104, 10);
    PBIn = new TLevelMeter(meter, PVoice);
    PBIn->setObjectName(QStringLiteral("PBIn"));
    PBIn->setGeometry(74, 14, 104, 10);

    CheckHFree = new QCheckBox(QStringLiteral("Auto Voice"), PVoice);
    CheckHFree->setObjectName(QStringLiteral("CheckHFree"));
    CheckHFree->setToolTip(QStringLiteral("Hands Free Voice"));
    CheckHFree->setGeometry(74, 26, 104, 18);
    CheckHFree->setEnabled(false);

    connect(TalkButton, &QToolButton::pressed, this, &TfrmPChat::TalkButtonMouseDown);
    connect(TalkButton, &QToolButton::released, this, &TfrmPChat::TalkButtonMouseUp);
    connect(CheckHFree, &QCheckBox::clicked, this, &TfrmPChat::CheckHFreeClick);
    connect(VoiceBar, &QSlider::valueChanged, this, &TfrmPChat::VoiceBarChange);

    if (auto* row = qobject_cast<QHBoxLayout*>(PMemoOut->layout()))
        row->addWidget(PVoice);
    PVoice->hide();
}

// --- Inviting --------------------------------------------------------------------------------

void TfrmPChat::ActionVoiceExecute(bool checked)
{
    if (!checked) {
        // The module ends the voice chat and calls SetVoiceOffUI.
        if (FVoice)
            FVoice->CloseVoice();
        else
            SetVoiceOffUI();
        return;
    }
    if (VoiceBusyElsewhere()) {
        if (m_ctx.prompts)
            m_ctx.prompts->message(this, QStringLiteral("Voice Chat"),
                                   QStringLiteral("You can only have one voice chat at a time."),
                                   Prompts::Icon::Information, Prompts::Buttons::Ok);
        ActionVoice->setChecked(false);
        return;
    }
    InviteToVoice();
}

bool TfrmPChat::VoiceBusyElsewhere() const
{
    const VoiceInUse* busy = m_chatHost.VoiceBusy();
    return busy && busy->InUse();
}

bool TfrmPChat::VoiceBusyButTheAskedOne() const
{
    const VoiceInUse* busy = m_chatHost.VoiceBusy();
    if (!busy)
        return false;
    // The module of the invitation the panel asks about is no voice chat yet.
    const int asked = VoiceInvitationAsked() && FVoice && !FVoice->Ended() ? 1 : 0;
    return busy->Count() > asked;
}

bool TfrmPChat::VoiceInvitationAsked() const
{
    return !PReq->isHidden() && FPendingInvitation == 1;
}

void TfrmPChat::InviteToVoice()
{
    if (!CreateVoice()) {
        AppendSystemLine(UnableToVoice);
        SetVoiceOffUI();
        return;
    }
    // A token nobody can guess: only the partner who got it may open the voice links.
    Tag = RandomToken();
    FVoice->FToken = Tag;
    if (LinkConnected()) {
        m_chatHost.ExpectVoice(Tag, FSocket->peerAddress());
        FSocket->SendCommand(PEER_VOICE_INVITE, m_chatHost.VoiceListenPort() +
                                                    QStringLiteral("{p}0{p}") +
                                                    QString::number(Tag) + QStringLiteral("{p}"));
    }
    AppendSystemLine(QStringLiteral("An invitation for voice chat was sent to ") + FPartner +
                     QStringLiteral("."));
}

bool TfrmPChat::CreateVoice()
{
    ReleaseVoice();
    FVoice = new TVoice(m_ctx, this, m_chatHost.VoiceBusy(), this);
    return FVoice->InitAudio();
}

void TfrmPChat::ReceiveVoiceInvitation(const QString& params)
{
    const PChat::VoiceInvitation invitation = PChat::ReadVoiceInvitation(params);
    if (!invitation.token)
        throw std::invalid_argument("voice invitation: the token is not a number");
    // A running voice chat, here or in another window, is never dropped for a new one; the
    // partner's invitation still asked about is replaced by this one.
    if (VoiceBusyButTheAskedOne()) {
        AppendSystemLine(FPartner + QStringLiteral(" invited you to a voice chat, but you can "
                                                   "only have one voice chat at a time."));
        FSocket->SendCommand(PEER_VOICE_UNABLE, QString());
        return;
    }
    FVoicePort = invitation.port;
    FVoiceToken = *invitation.token;
    FVoiceAddr = FSocket->peerAddress().toString();
    if (CreateVoice()) {
        FVoice->FToken = FVoiceToken;
        FVoice->FPeerAddr = FVoiceAddr;
        FVoice->FPeerPort = FVoicePort;
        ShowInvitationPanel(1);
        return;
    }
    AppendSystemLine(UnableToVoice);
    FSocket->SendCommand(PEER_VOICE_UNABLE, QString());
    SetVoiceOffUI();
}

// --- The invitation panel --------------------------------------------------------------------

void TfrmPChat::ShowInvitationPanel(int kind)
{
    // A cam invitation in place of an unanswered voice one: that voice chat will not be.
    if (kind != 1 && VoiceInvitationAsked())
        ReleaseVoice();
    FPendingInvitation = kind;
    LabReq->setText(kind == 0 ? FPartner + QStringLiteral(" has invited you to view thier cam. "
                                                          "Would you like to accept?")
                              : FPartner + QStringLiteral(" has invited you to use voice chat. "
                                                          "Would you like to accept?"));
    // A second invitation does not give the member longer to answer.
    if (!TimeReq->isActive())
        TimeReq->start();
    PReq->show();
    PReq->raise();
}

void TfrmPChat::ButAcceptClick()
{
    PReq->hide();
    TimeReq->stop();
    if (FPendingInvitation == 0)
        StartCamView(FPartner, FCamAddr, FCamPort);
    else if (FPendingInvitation == 1)
        AcceptVoice();
}

void TfrmPChat::AcceptVoice()
{
    // The partner may have ended the module meanwhile (3053, 3103): then nothing happens.
    if (!FVoice)
        return;
    FVoice->FPeerAddr = FVoiceAddr;
    FVoice->FPeerPort = FVoicePort;
    FVoice->ConnectVoice();
}

void TfrmPChat::ButDeclineClick()
{
    PReq->hide();
    TimeReq->stop();
    if (FPendingInvitation == 0) {
        if (LinkConnected())
            FSocket->SendCommand(PEER_CAM_DECLINED, QString());
        AppendSystemLine(QStringLiteral("Cam request has been declined."));
    } else if (FPendingInvitation == 1) {
        if (LinkConnected())
            FSocket->SendCommand(PEER_VOICE_DECLINED, QString());
        AppendSystemLine(QStringLiteral("Voice request has been declined."));
        ReleaseVoice();
    }
}

void TfrmPChat::TimeReqTimer()
{
    TimeReq->stop();
    ButDecline->click();
}

// --- Voice controls --------------------------------------------------------------------------

void TfrmPChat::SetVoiceOnUI()
{
    TalkButton->setDown(false);
    TalkButton->setEnabled(true);
    ActionVoice->setEnabled(true);
    ActionVoice->setChecked(true);
    ActionVoice->setText(QStringLiteral("Voice Off"));
    VoiceBar->setEnabled(true);
    CheckHFree->setEnabled(true);
    SetVoiceVolume(VoiceBar->value());
    PBOut->DrawLevel(0);
    PBIn->DrawLevel(0);
    PVoice->show();
}

void TfrmPChat::SetVoiceOffUI()
{
    TalkButton->setDown(false);
    TalkButton->setEnabled(false);
    ActionVoice->setChecked(false);
    ActionVoice->setText(QStringLiteral("Voice On"));
    VoiceBar->setEnabled(false);
    if (CheckHFree->isChecked()) {
        // Stops the recording while the module still exists.
        CheckHFree->setChecked(false);
        CheckHFreeClick();
    }
    CheckHFree->setEnabled(false);
    PVoice->hide();
    PBOut->DrawLevel(0);
    PBIn->DrawLevel(0);
    ReleaseVoice();
}

void TfrmPChat::ReleaseVoice()
{
    TVoice* voice = FVoice;
    if (!voice)
        return;
    FVoice = nullptr;
    if (voice->FToken == Tag)
        m_chatHost.ForgetVoice(Tag);
    voice->DetachOwner();
    voice->CloseVoice();
    // Deferred: this may run inside one of the module's own socket or wave events.
    voice->deleteLater();
}

void TfrmPChat::TalkButtonMouseDown()
{
    if (FVoice)
        FVoice->StartTalking();
}

void TfrmPChat::TalkButtonMouseUp()
{
    if (FVoice)
        FVoice->StopTalking();
}

void TfrmPChat::CheckHFreeClick()
{
    if (CheckHFree->isChecked()) {
        // The recorder runs all the time; the module sends only loud buffers.
        if (FVoice)
            FVoice->StartTalking();
        TalkButton->setEnabled(false);
    } else {
        TalkButton->setEnabled(true);
        if (FVoice)
            FVoice->StopTalking();
    }
}

bool TfrmPChat::HandsFree() const
{
    return CheckHFree->isChecked();
}

void TfrmPChat::VoiceBarChange()
{
    SetVoiceVolume(VoiceBar->value());
}

void TfrmPChat::SetVoiceVolume(int position)
{
    if (!FVoice)
        return;
    try {
        FVoice->SetVolume(position);
    } catch (const EInOutError& e) {
        // The speakers did not open: the voice chat stays up, the member reads why.
        AppendSystemLine(e.message());
        Log(e.message());
    }
}

void TfrmPChat::DrawOutLevel(int level)
{
    PBOut->DrawLevel(level);
}

void TfrmPChat::DrawInLevel(int level)
{
    PBIn->DrawLevel(level);
}

// --- Voice links from the listener -----------------------------------------------------------

bool TfrmPChat::AttachVoiceOut(TkivSocket* socket)
{
    return FVoice && !FVoice->HasLink(TVoice::Link::Out) && FVoice->AttachVOut(socket);
}

bool TfrmPChat::AttachVoiceIn(TkivSocket* socket)
{
    return FVoice && !FVoice->HasLink(TVoice::Link::In) && FVoice->AttachVIn(socket);
}
