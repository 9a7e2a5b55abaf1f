/*
 * Builds the public cam window on the shared cam window and hands the broadcasting to a
 * CamPublisher it owns, acting as that publisher's host. The publisher decides the status panels,
 * the log lines, the member's cam status and whether the capture tick runs; the window only passes
 * these on to its widgets and to the main window's host. The request-only box starts from the
 * WebCam settings and is passed to the publisher on each click.
 */
#include "ui/media/PubCam.h"

#include "core/RegDataUnit.h"
#include "platform/Sounds.h"
#include "ui/media/CamWidgets.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace {

CamWindowForm PubCamForm()
{
    CamWindowForm form;
    form.name = QString::fromLatin1(TfrmPubCam::FormName);
    form.className = QStringLiteral("TfrmPubCam");
    form.title = QStringLiteral("My Cam (Public)");
    form.kind = CamWindowKind::Public;
    form.pauseCaption = QStringLiteral("Pause Video");
    form.statusPanels = {180, 100};
    form.clientSize = QSize(249, 229);
    return form;
}

} // namespace

TfrmPubCam::TfrmPubCam(const MemberContext& ctx, PubCamHost& host, QWidget* owner)
    : TCamWindow(ctx, host, PubCamForm(), owner), m_pubHost(host),
      m_publisher(*this, ctx.timings.camStatsMs)
{
    Stat->setPanelText(0, QStringLiteral("Last Image"));
    Stat->setPanelText(1, QStringLiteral("Viewers (0)"));
    // The cam server's replies switch the tick on.
    CamTime.setInterval(m_ctx.timings.camTickMs);

    CheckRequestOnly = new QCheckBox(QStringLiteral("Allow viewing by request only"), this);
    CheckRequestOnly->setObjectName(QStringLiteral("CheckRequestOnly"));
    SettingsLayout()->addWidget(CheckRequestOnly);
    SettingsLayout()->addStretch(1);
    // A settings read that fails is logged and the box starts unchecked.
    bool mustRequest = false;
    try {
        mustRequest =
            TReg(m_ctx).ReadBool(QStringLiteral("WebCam"), QStringLiteral("MustRequest"), false);
    } catch (const TRegError& e) {
        LogError(QStringLiteral("Settings: WebCam: %1").arg(QString::fromUtf8(e.what())));
    }
    CheckRequestOnly->setChecked(mustRequest);
    // As a click: the status follows, but only once the cam broadcasts.
    CheckRequestOnlyClick();
    connect(CheckRequestOnly, &QCheckBox::clicked, this, &TfrmPubCam::CheckRequestOnlyClick);
    SetSender(m_publisher);
}

TfrmPubCam::~TfrmPubCam() = default;

void TfrmPubCam::ConnectCamServer()
{
    bool ok = false;
    // Example: " 8080 " trims and parses to 8080; "70000" parses but is above 65535, and "abc"
    // fails, so both pass 0.
    const uint port = m_pubHost.CamServerPort().trimmed().toUInt(&ok);
    // A port that is no port leaves 0, whose refused connection the window reports.
    m_publisher.ConnectCamServer(m_pubHost.CamUserName(), m_pubHost.CamServerAddress(),
                                 ok && port <= 65535 ? quint16(port) : 0);
}

void TfrmPubCam::CheckRequestOnlyClick()
{
    m_publisher.SetRequestOnly(CheckRequestOnly->isChecked());
}

// --- What the publisher asks of the window -----------------------------------------------------

void TfrmPubCam::SetPanelText(const QString& text, int panel)
{
    // The publisher picks the panel: 0 holds the last image text, 1 the viewer count.
    Stat->setPanelText(panel, text);
}

void TfrmPubCam::AddLogLine(const QString& text)
{
    TCamWindow::AddLog(text);
}

void TfrmPubCam::LogError(const QString& text)
{
    m_pubHost.LogError(text);
}

void TfrmPubCam::SetCamStatus(const QString& status)
{
    m_pubHost.SetCamStatus(status);
}

void TfrmPubCam::StoreCamStatus(const QString& status)
{
    m_pubHost.StoreCamStatus(status);
}

void TfrmPubCam::SetCaptureTick(bool on)
{
    // Start is called only on an inactive timer, because starting an active QTimer restarts it and
    // would push back the next tick on each repeated "on".
    if (!on)
        CamTime.stop();
    else if (!CamTime.isActive())
        CamTime.start();
}

void TfrmPubCam::ErrorBeep()
{
    if (m_ctx.sounds)
        m_ctx.sounds->beep();
}
