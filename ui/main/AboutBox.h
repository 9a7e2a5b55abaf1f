#pragma once

#include "core/MemberContext.h"

#include <QDialog>
#include <QString>

class QAction;
class QLabel;
class QPushButton;

// What the About box asks of the main window.
class AboutHost
{
public:
    virtual ~AboutHost() = default;

    virtual void OpenUrl(const QString& url) = 0;
    // The operator commands; each sends only while the server connection is up.
    virtual void BootUser(const QString& user) = 0; // 1501
    virtual void ReloadServer() = 0;                // 1500
    // A cam viewer for the user even while another one is open.
    virtual void OpenCamView(const QString& user) = 0;
};

// The four numbers of a file version.
struct FileVersion
{
    quint16 major = 0;
    quint16 minor = 0;
    quint16 release = 0;
    quint16 build = 0;
};

// "About KIV Messenger": the banner (a click opens the web site) and the version line. While
// it is the active window three operator shortcuts work: Ctrl+Alt+B boots a user, Ctrl+Alt+A
// has the server reload, Ctrl+Alt+C opens any member's public cam. The caller shows it
// application-modal; it frees itself when closed.
class TfrmAbout : public QDialog
{
    Q_OBJECT
public:
    // The banner is "logo.jpg" in the program folder; without it the banner stays blank.
    TfrmAbout(const MemberContext& ctx, AboutHost& host, QWidget* owner = nullptr);

    // The version this program was built as.
    static FileVersion ProgramVersion();
    // "Version: 1.0  Release 2  Build (32)" for 1.0.2.32.
    static QString VersionLine(const FileVersion& version);
    // Label2 := the version line of this program.
    void ShowVersionInfo();

    void Image1Click();
    void ActionBootUserExecute();
    void ActionServerReloadExecute();
    void ActionPubCamExecute();

    QLabel* Image1 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* Button1 = nullptr; // "OK"
    QAction* ActionBootUser = nullptr;
    QAction* ActionServerReload = nullptr;
    QAction* ActionPubCam = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildForm();
    void BuildActions();
    // The name typed into the "User" input box; empty for Cancel or an empty answer.
    QString AskUser();

    const MemberContext& m_ctx;
    AboutHost& m_host;
    bool m_placed = false;
};
