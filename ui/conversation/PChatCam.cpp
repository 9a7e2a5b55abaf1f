// The private chat window's cam: the invitation to the member's private cam, the partner's
// invitation taken by the in-chat viewer, and the cam panel with its three sizes. The pictures
// travel on the viewer's own link (media/CamMod.h), never on the chat link.

#include "ui/conversation/PChatUnit.h"

#include "core/MessageParams.h"
#include "core/protocol/Commands.h"
#include "ui/conversation/PaintBox.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QColor Colour(TColor value)
{
    return QColor::fromRgb(ColorToRgb(value));
}

constexpr int CamInfoHeight = 17;

// The panel's width and the picture's size at each size of the panel menu.
struct CamPanelSize
{
    int panelWidth;
    QSize picture;
};
constexpr CamPanelSize CamPanelSizes[] = {
    {130, {120, 90}},  // small
    {170, {160, 120}}, // medium
    {250, {240, 180}}, // large
};

} // namespace

// --- Building --------------------------------------------------------------------------------

void TfrmPChat::BuildCamPanel()
{
    ActionCamSm = MakeAction(QStringLiteral("ActionCamSm"), QStringLiteral("Small"), {},
                             &TfrmPChat::ActionCamSmExecute);
    ActionCamMed = MakeAction(QStringLiteral("ActionCamMed"), QStringLiteral("Medium"), {},
                              &TfrmPChat::ActionCamMedExecute);
    ActionCamLrg = MakeAction(QStringLiteral("ActionCamLrg"), QStringLiteral("Large"), {},
                              &TfrmPChat::ActionCamLrgExecute);
    auto* sizes = new QActionGroup(this);
    for (QAction* size : {ActionCamSm, ActionCamMed, ActionCamLrg}) {
        size->setCheckable(true);
        sizes->addAction(size);
    }
    ActionCamMed->setChecked(true);
    ActionCloseCam = MakeAction(QStringLiteral("ActionCloseCam"), QStringLiteral("Close Cam"), {},
                                &TfrmPChat::ActionCloseCamExecute);
    ActionCloseCam->setEnabled(false);

    PCam = new QWidget(PMain);
    PCam->setObjectName(QStringLiteral("PCam"));
    auto* fill = new QVBoxLayout(PCam);
    fill->setContentsMargins(0, 0, 0, 0);
    PbCam = new PaintBox([this](QPainter& painter, const QRect& box) { PbCamPaint(painter, box); },
                         PCam);
    PbCam->setObjectName(QStringLiteral("PbCam"));
    fill->addWidget(PbCam);

    auto* column = new QVBoxLayout(PbCam);
    column->setContentsMargins(5, 5, 5, 2);
    column->setSpacing(0);
    PCamCont = new QWidget(PbCam);
    PCamCont->setObjectName(QStringLiteral("PCamCont"));
    FillWith(PCamCont, 0x00000000);
    CamImage = new QLabel(PCamCont);
    CamImage->setObjectName(QStringLiteral("CamImage"));
    CamImage->setScaledContents(true);
    LabCamInfo = new QLabel(PCamCont);
    LabCamInfo->setObjectName(QStringLiteral("LabCamInfo"));
    LabCamInfo->setTextFormat(Qt::PlainText);
    FillWith(LabCamInfo, clKivForm);
    column->addWidget(PCamCont, 0, Qt::AlignLeft | Qt::AlignTop);
    column->addStretch(1);

    PopCam = new QMenu(this);
    PopCam->setObjectName(QStringLiteral("PopCam"));
    PopCam->addActions({ActionCamSm, ActionCamMed, ActionCamLrg});
    PopCam->addSeparator();
    PopCam->addAction(ActionCloseCam);
    connect(PopCam, &QMenu::aboutToShow, this, &TfrmPChat::PopCamPopup);
    CamSzButton = new QToolButton(PbCam);
    CamSzButton->setObjectName(QStringLiteral("CamSzButton"));
    CamSzButton->setToolTip(QStringLiteral("Adjust Image Size"));
    CamSzButton->setArrowType(Qt::DownArrow);
    CamSzButton->setAutoRaise(true);
    CamSzButton->setFixedSize(20, 16);
    CamSzButton->setMenu(PopCam);
    CamSzButton->setPopupMode(QToolButton::InstantPopup);
    column->addWidget(CamSzButton, 0, Qt::AlignRight | Qt::AlignBottom);

    SetCamPanelSize(2);
    PCam->hide();
}

void TfrmPChat::PbCamPaint(QPainter& painter, const QRect& box)
{
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setPen(QPen(Colour(clKivPanel), 1));
    painter.setBrush(Colour(clKivForm));
    // From (2, 2) to (width - 2, height - 2), corner ellipses of 7 x 7.
    painter.drawRoundedRect(QRect(2, 2, box.width() - 5, box.height() - 5), 3.5, 3.5);
}

// --- Inviting --------------------------------------------------------------------------------

void TfrmPChat::ActionCamExecute()
{
    InviteToCam();
}

void TfrmPChat::InviteToCam()
{
    // The partner is let in from the chat link's address alone; without a link nobody is.
    const NetAddress partner = LinkConnected() ? FSocket->peerAddress() : NetAddress();
    // Opening the cam may ask the member something, and the window may close meanwhile.
    const QPointer<TfrmPChat> self(this);
    const QString camPort = m_chatHost.ShareCamWith(FPartner, partner);
    // Nobody could watch: the cam window says why, and the partner is not sent to it.
    if (!self || camPort.isEmpty())
        return;
    // The link is read anew: it may have ended meanwhile.
    if (LinkConnected())
        FSocket->SendCommand(PEER_CAM_INVITE, camPort + QStringLiteral("{p}"));
    AppendSystemLine(QStringLiteral("An invitation to view your private cam was sent to ") +
                     FPartner + QStringLiteral("."));
}

void TfrmPChat::ReceiveCamInvitation(const QString& params)
{
    FCamPort = ReadParams(params).value(0);
    FCamAddr = FSocket->peerAddress().toString();
    ShowInvitationPanel(0);
}

// --- The view --------------------------------------------------------------------------------

void TfrmPChat::StartCamView(const QString& owner, const QString& address, const QString& port)
{
    if (owner.isEmpty())
        return;
    ReleaseCamView();
    bool ok = false;
    const uint number = port.trimmed().toUInt(&ok);
    FCamView = new TCamView(m_ctx, *this, this);
    ActionCloseCam->setEnabled(true);
    SetCamPanelSize(2);
    // A port that is no port ends in "Could not connect...", as an unreachable one does.
    FCamView->StartViewing(owner, address, ok && number <= 65535 ? quint16(number) : 0);
}

void TfrmPChat::ActionCloseCamExecute()
{
    if (FCamView)
        FCamView->StopViewing(); // CamViewClosed follows
}

void TfrmPChat::CamViewClosed()
{
    SetCamPanelSize(0);
    ReleaseCamView();
}

void TfrmPChat::ReleaseCamView()
{
    TCamView* view = FCamView;
    if (!view)
        return;
    FCamView = nullptr;
    ActionCloseCam->setEnabled(false);
    view->DetachOwner();
    // Deferred: this may run inside one of the viewer's own socket events.
    view->deleteLater();
}

void TfrmPChat::SetCamInfo(const QString& text)
{
    LabCamInfo->setText(text);
}

void TfrmPChat::ShowCamImage(const QImage& picture)
{
    if (picture.isNull())
        CamImage->clear();
    else
        CamImage->setPixmap(QPixmap::fromImage(picture));
}

// --- The panel and its menu ------------------------------------------------------------------

void TfrmPChat::SetCamPanelSize(int size)
{
    if (size == 0) {
        PCam->hide();
        return;
    }
    if (size < 1 || size > 3)
        return;
    const CamPanelSize& entry = CamPanelSizes[size - 1];
    const QSize picture = entry.picture;
    PCam->setFixedWidth(entry.panelWidth);
    // The container is the panel less 10; the label keeps its 17 pixels under the picture.
    PCamCont->setFixedSize(picture.width(), picture.height() + CamInfoHeight);
    CamImage->setGeometry(0, 0, picture.width(), picture.height());
    LabCamInfo->setGeometry(0, picture.height(), picture.width(), CamInfoHeight);
    PCam->show();
}

void TfrmPChat::PopCamPopup()
{
    const int width = CamImage->width();
    QAction* mark = width == 120 ? ActionCamSm : width == 160 ? ActionCamMed : ActionCamLrg;
    mark->setChecked(true);
    ActionCloseCam->setEnabled(FCamView != nullptr);
}
