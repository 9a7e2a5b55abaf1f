#pragma once

#include "core/Invitations.h"
#include "core/MemberContext.h"
#include "core/ParserModule.h"

#include <QDialog>
#include <QMetaType>
#include <QTimer>

class QLabel;
class QPushButton;
class QToolButton;

// The request dialog: asks the member about one invitation or request that passed the
// policy. Non-modal, one per request, each with its own time-out; it frees itself when
// closed. "No", the close box and the time-out send nothing to anybody.
//   auto* dlg = new TfrmRequest(ctx, mainWindow);
//   connect(dlg, &TfrmRequest::requestAccepted, mainWindow, [](const IncomingRequest& r) { ... });
//   dlg->ShowRequest(request);
class TfrmRequest : public QDialog
{
    Q_OBJECT
public:
    // The owner closes it with its other windows; the dialog still has a taskbar button of
    // its own and stays visible while the owner is hidden.
    explicit TfrmRequest(const MemberContext& ctx, QWidget* owner = nullptr);

    // Each fills the dialog, shows it and plays its sound.
    void ShowChatInvitation(const QString& user, const QString& address, const QString& port);
    void ShowPrivateCamInvitation(const QString& user, const QString& address, const QString& port);
    void ShowFileInvitation(const QString& user, const QString& address, const QString& port,
                            const QString& path, int fileKind);
    void ShowCamViewRequest(const QString& user);
    void ShowPublicCamInvitation(const QString& user);
    // The showing operation of the request's kind.
    void ShowRequest(const IncomingRequest& request);

    // The request shown; its fields as they were given.
    const IncomingRequest& Request() const { return m_request; }
    TRequestKind FKind() const { return m_request.kind; }

    void Button1Click();      // "Yes"
    void Button2Click();      // "No", also Escape
    void SpeedButton1Click(); // the user's profile page

    QLabel* LabReq = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QTimer Timer1;

signals:
    // "Yes": what the request offered is to start now (the dialog then closes).
    void requestAccepted(const IncomingRequest& request);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildForm();
    void Fill(TRequestKind kind, const QString& user, const QString& text, const QString& caption,
              TEventSound sound);

    const MemberContext& m_ctx;
    IncomingRequest m_request;
    bool m_filled = false; // a showing operation ran
    bool m_placed = false;
};

Q_DECLARE_METATYPE(IncomingRequest)
