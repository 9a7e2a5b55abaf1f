#pragma once

#include "core/ErrorLog.h"
#include "core/MainSettings.h"
#include "core/MemberContext.h"
#include "core/RegDataUnit.h"
#include "core/ServerSession.h"

#include <QMainWindow>
#include <QPixmap>
#include <QVector>
#include <memory>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QSystemTrayIcon;
class QTabWidget;
class QTreeWidget;
class ClickPanel;
class StatusPanels;

// The member's main window: the shell around the server session (folders, error log,
// settings, status bar, tray icon, minimise/restore and the close rules). Everything it
// makes later receives its MemberContext; nothing here is global.
class TfrmMain : public QMainWindow, public SessionHost
{
    Q_OBJECT
public:
    explicit TfrmMain(MemberContext& ctx, QWidget* parent = nullptr);
    ~TfrmMain() override;

    MemberContext& Context() { return m_ctx; }
    MainSettings& Settings() { return m_settings; }
    ServerSession& Session() { return *m_session; }
    TReg& Reg() { return m_reg; }
    const QStringList& FErrorLog() const { return m_errorLog.lines(); }

    // SessionHost
    void LogError(const QString& text) override;
    void SetStatus(const QString& text, int panel) override;
    void SetStatusImage(int index) override;
    void SetCaption(const QString& caption) override;
    void ShowSessionLook(bool connected) override;
    void ClearLists() override;
    void LoadLists(const QString& online, const QString& rooms) override;
    void StartListener() override;
    bool RunLogonWizard() override;
    void HandleServerCommand(int code, const QString& params) override;
    QWidget* DialogParent() override { return this; }

    // Tray and window state.
    void AddTrayIcon();
    void RemoveTrayIcon();
    bool TrayIconShown() const;
    void AppEventsMinimize();
    void AppEventsRestore();
    void TrayActivated(int reason); // a QSystemTrayIcon::ActivationReason
    // The desktop may offer no notification area; then minimising never hides the window.
    void SetTrayAvailable(bool available) { m_trayAvailable = available; }
    bool TrayAvailable() const { return m_trayAvailable; }

    // A real close from outside (the updater's "close", the Shutdown action).
    void CloseForReal();
    // The desktop session ends: agree, and let the following close exit without saving.
    void QueryEndSession();

    // Image `index` of the tree image list; empty when there is no such image.
    QPixmap TreeImage(int index) const;
    QString StatusText(int panel) const;

    // Folders, each ending in '/'. FAppDir holds the read-only assets; the rest are writable.
    QString FAppDir, FDataDir, FIconsDir, FFilesDir, FImagesDir, FSoundsDir, FCamsDir, FThemesDir,
        FSnapShotDir, FErrorLogFile;

    int FStatusImage = 38;
    bool FNoVideo = false;
    bool FVoiceInUse = false;
    QString FSelOnline, FSelCam, FSelFriend;

    // Widgets and actions other features reach by their names.
    ClickPanel* PMain = nullptr;
    QWidget* PImg = nullptr;
    QLabel* ImgUrl = nullptr;
    QWidget* PLists = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QTreeWidget* OnTree = nullptr;
    QTreeWidget* CamTree = nullptr;
    QTreeWidget* RoomTree = nullptr;
    QTreeWidget* FriendTree = nullptr;
    StatusPanels* Stat = nullptr;
    QAction* ActionConnect = nullptr;
    QAction* ActionLogOff = nullptr;
    QAction* ActionExit = nullptr;
    QAction* ActionShow = nullptr;
    QAction* Actionkivdot = nullptr;
    QAction* ActionMsg0 = nullptr;
    QAction* ActionMsg1 = nullptr;
    QAction* ActionMsg2 = nullptr;
    QActionGroup* MsgGroup = nullptr;
    QMenu* PopMain = nullptr;
    QMenu* PopStat = nullptr;

signals:
    // The window closed for real (or the session ended): the program may end.
    void closedForReal();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Construction steps (Main.cpp).
    void InitPaths();
    void LoadSettings();
    void ApplyPlacement(const WindowPlacement& p);
    void ShowMessagePolicy();
    void SaveSettings();
    // The form (MainShell.cpp).
    void BuildForm();
    void BuildActions();
    void BuildLists();
    void LoadTreeImages();
    void LoadLook();
    // Session (MainSession.cpp).
    void FormShow();
    void ActionConnectExecute();
    void ActionLogOffExecute();
    void ActionExitExecute();
    void ActionMsgExecute(int status);
    void ImgUrlClick();
    // Close rules (MainTray.cpp).
    bool FormCloseQuery();
    void FormClose();
    void CloseOwnedWindows();

    MemberContext& m_ctx;
    TReg m_reg;
    MainSettings m_settings;
    ErrorLog m_errorLog;
    std::unique_ptr<ServerSession> m_session;
    QVector<QPixmap> m_treeImgs;
    QSystemTrayIcon* m_tray = nullptr;
    bool m_trayAvailable = false;
    bool m_shown = false;
    bool m_sessionEnding = false;
    bool m_closed = false;
};
