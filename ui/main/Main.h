#pragma once

#include "core/DataUnit.h"
#include "core/ErrorLog.h"
#include "core/Invitations.h"
#include "core/Listings.h"
#include "core/MainSettings.h"
#include "core/MemberContext.h"
#include "core/PeerListener.h"
#include "core/RegDataUnit.h"
#include "core/ServerSession.h"
#include "media/VoiceMod.h"
#include "platform/BoxQueue.h"
#include "ui/conversation/ConversationHost.h"
#include "ui/conversation/TransferHosts.h"
#include "ui/main/AboutBox.h"
#include "ui/main/PrefUnit.h"
#include "ui/media/CamHosts.h"

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QVector>
#include <functional>
#include <memory>

class QAction;
class QTimer;
class QActionGroup;
class QLabel;
class QMenu;
class QSystemTrayIcon;
class QTabWidget;
class QTreeWidget;
class ClickPanel;
class StatusPanels;
class TfrmChat;
class TfrmPChat;

// The member's main window: the shell around the server session (folders, error log,
// settings, status bar, tray icon, minimise/restore and the close rules) and the peer
// listener that hands invited members' connections to the windows it opens. Everything it
// makes later receives its MemberContext; nothing here is global. The windows it opens reach
// it only as their host.
class TfrmMain : public QMainWindow,
                 public SessionHost,
                 public PeerHost,
                 public PChatHost,
                 public PMHost,
                 public FileWizHost,
                 public FilesInHost,
                 public ChatHost,
                 public PubCamHost,
                 public PrivateCamHost,
                 public CamWizHost,
                 public CamViewerHost,
                 public PrefHost,
                 public AboutHost
{
    Q_OBJECT
public:
    explicit TfrmMain(MemberContext& ctx, QWidget* parent = nullptr);
    ~TfrmMain() override;

    MemberContext& Context() { return m_ctx; }
    MainSettings& Settings() { return m_settings; }
    ServerSession& Session() { return *m_session; }
    const QStringList& FErrorLog() const { return m_errorLog.lines(); }

    // SessionHost (and PeerHost: LogError, DialogParent; the conversation hosts: LogError)
    void LogError(const QString& text) override;
    void ShowSessionState(SessionState state) override;
    // The title, the status text and light, the log-on commands, the log-on panel and the
    // lists as the state has them; a restore from the tray says "Offline..." while offline.
    void ShowSessionLook(SessionState state, bool restored);
    void SetStatus(const QString& text, int panel);
    void SetStatusImage(int index);
    void ClearLists() override;
    void LoadLists(const QString& online, const QString& rooms) override;
    void StartListener() override;
    bool RunLogonWizard() override;
    void HandleServerCommand(int code, const QString& params) override;
    QWidget* DialogParent() override { return this; }

    // PeerHost
    bool ServerConnected() override;
    // The listening side of a private chat: a new window adopts the accepted socket.
    bool OpenChatWindow(TkivSocket* socket, const QString& partner) override;
    // The listening side of a file transfer: a new sending window serves the offer.
    bool OpenFileSendWindow(TkivSocket* socket, const QString& params,
                            const FileOffer& offer) override;

    // The file transfer windows' host (FileWizHost, FilesInHost).
    QString FilesDir() const override { return FFilesDir; }
    QString OwnUserName() const override { return m_settings.FUserName; }
    FileOfferList& FileOffers() override { return m_listener->FileOffers(); }
    // A voice link for the private chat window whose voice invitation carried the token.
    bool AttachVoiceLink(TkivSocket* socket, int token, PeerVoiceLink link) override;

    // PChatHost: voice inside a private chat (MainPeers.cpp).
    VoiceInUse* VoiceBusy() override { return &FVoiceInUse; }
    QString VoiceListenPort() override { return ListeningPort(); }
    void ExpectVoice(int token, const NetAddress& partner) override;
    void ForgetVoice(int token) override;
    // PChatHost: the private cam for a chat's partner (MainCams.cpp).
    QString ShareCamWith(const QString& user, const NetAddress& from) override;
    // Every voice module of this member counts: one voice chat at a time.
    VoiceInUse FVoiceInUse;

    // The program's start. With a user name stored the window shows, and connects once it
    // is painted. A first start asks for the logon information first and shows the window
    // when the wizard is answered: the member meets the wizard at once, and the window,
    // which could only stand behind it, comes after it.
    void Start();

    // Tray and window state.
    void AddTrayIcon();
    void RemoveTrayIcon();
    bool TrayIconShown() const;
    void AppEventsMinimize();
    void AppEventsRestore();
    void TrayActivated(int reason); // a QSystemTrayIcon::ActivationReason
    // The desktop may offer no notification area; then minimising never hides the window.
    void SetTrayAvailable(bool available) { m_trayAvailable = available; }

    // A real close from outside (the updater's "close", the Shutdown action).
    void CloseForReal();
    // The desktop session is ending: the next close agrees and writes nothing. A desktop
    // that cancels the end leaves the close rules as they were once endSessionMs have passed
    // or the member restores the window.
    void QueryEndSession();
    bool SessionEnding() const { return m_sessionEnding; }

    // Image `index` of the tree image list; empty when there is no such image.
    QPixmap TreeImage(int index) const;
    QIcon TreeIcon(int index) const override;
    QString StatusText(int panel) const;

    // Folders, each ending in '/'. FAppDir holds the read-only assets; the rest are writable.
    QString FAppDir, FDataDir, FIconsDir, FFilesDir, FImagesDir, FSoundsDir, FCamsDir, FThemesDir,
        FSnapShotDir, FErrorLogFile;

    int FStatusImage = TreeImage::StatusOffline;

    // Widgets and actions other features reach by their names.
    ClickPanel* PMain = nullptr;
    QWidget* PImg = nullptr;
    QLabel* ImgUrl = nullptr;
    QWidget* PLists = nullptr;
    // The tab control in PLists and its four trees are made on first use: they stay hidden
    // until the first listing, and the window's first paint need not wait for them. Each tree
    // is made when its page is first shown or it is first asked for; until then it is only the
    // model it is to show.
    QTabWidget* PageControl1() { return Lists().tabs; }
    QTreeWidget* OnTree() { return ListTree(ContactTrees::OnlineTree); }
    QTreeWidget* CamTree() { return ListTree(ContactTrees::CamTree); }
    QTreeWidget* RoomTree() { return ListTree(ContactTrees::RoomTree); }
    QTreeWidget* FriendTree() { return ListTree(ContactTrees::FriendTree); }
    StatusPanels* Stat = nullptr;

    // --- Contact lists and the four trees (MainTrees.cpp) --------------------------------
    TDataMod& DataMod() override { return *m_dataMod; }
    // Also after a friend was added or removed.
    void RebuildFriendTree() override;
    // True when a node of the Cams tree, roots included, has exactly that caption.
    bool HasCam(const QString& user) const override;
    // On the selected node; a root or no selection does nothing.
    void OnTreeDblClick();
    void CamTreeDblClick();
    void RoomTreeDblClick();
    // A message window for the friend, online or not.
    void FriendTreeDblClick();

    // --- Operations the other windows call (MainOperations.cpp) ---------------------------
    // Those that open a window of another unit get their bodies with that unit; they are
    // virtual so that a test can see what is asked for.
    void OpenUrl(const QString& url) override;
    void OpenPMWindow(const QString& user) override;
    virtual void JoinRoom(const QString& room);
    void ViewPublicCam(const QString& user) override;
    // The same viewer without the one-viewer rule.
    void OpenCamView(const QString& user) override;
    virtual void RequestCamView(const QString& user);
    virtual void PopInfo(const QString& text);
    // A new send-file wizard for the user.
    void StartFileWizard(const QString& user) override;
    // The file invitation (1080) and its notice, for an offer already recorded.
    void InviteToFileTransfer(const QString& user, const QString& path, int kind) override;
    // The user's profile page (UserProfileUrl).
    void ViewProfile(const QString& user) override;
    // Adds the user to the friends list with empty values and rebuilds the Friends tree.
    // A name the list cannot store is refused with a box saying why, as is a file that
    // cannot be written.
    void AddFriend(const QString& user) override;
    void Block(const QString& user) override;
    // Size in bytes of the file at the path; 0 for a folder or a path that does not exist.
    static qint64 FileSizeOf(const QString& path);
    // What the member is told when the listener cannot listen on the port (a socket error
    // code, 10048 when another program has it).
    static QString UnreachableNotice(const QString& port, int error);
    // The "Logon Information" action: the wizard, then a new logon while connected.
    void EditLogonInfo();
    // The audio wizard, modal; an output device that cannot open is logged and shown.
    virtual void ActionAudioWizExecute();

    // --- Cam windows (MainCams.cpp) ---------------------------------------------------------
    // "Public (Cam Server)": the cam wizard first when it never finished (no WebCam key), one
    // cam window at a time, then the public cam window connected to the cam server.
    void ActionStartPublicCamExecute();
    // "Private (Direct Connect)": the mirror image, the private cam window with its cam
    // server listening on the cam listen port.
    void ActionStartPrivateCamExecute();
    // "WebCam Setup Wizard" (application-modal, not while a cam window is open); virtual so
    // that a test can see what is asked for.
    virtual void ActionCamWizExecute();
    void StartPublicCam() override { ActionStartPublicCamExecute(); }
    // The cam windows' hosts.
    QString CamUserName() const override;
    bool NoVideo() const override { return FNoVideo; }
    void SetNoVideo() override { FNoVideo = true; }
    QString FilesFolder() const override { return FFilesDir; }
    void SetCamStatus(const QString& status) override;
    void StoreCamStatus(const QString& status) override;
    QString CamServerAddress() const override;
    QString CamServerPort() const override;
    QString CamsFolder() const override { return FCamsDir; }
    QString CamListenPort() const override;
    QString SnapShotFolder() const override { return FSnapShotDir; }
    // No video device was found in this run: the next cam window starts no video.
    bool FNoVideo = false;
    // --- Preferences and the About box (MainDialogs.cpp) -----------------------------------
    // "My Preferences": one more window each time, not modal; returns it, shown.
    TfrmPref* ActionPrefsExecute();
    // "About Box": a new box, application-modal; returns it, shown.
    TfrmAbout* ActionAboutExecute();
    const MainSettings& CurrentOptions() const override { return m_settings; }
    // After the preferences were stored: the Server and General options again, the
    // stay-on-top style applied at once. The open server connection, the running peer
    // listener and the cam windows keep their endpoints until they next connect or start.
    void ReloadSettings() override;
    // The operator commands, sent only while the server is connected.
    void ReloadServer() override;                // 1500
    void BootUser(const QString& user) override; // 1501, only for a valid user name

    // --- Peer listener, invitations and requests (MainPeers.cpp) ---------------------------
    PeerListener& Listener() { return *m_listener; }
    // The ports the invitations carry: where the listener and the private cam listen now,
    // else the ones the settings name (MainSession.cpp, MainCams.cpp).
    QString ListeningPort() const;
    QString CamListeningPort() const;
    // The member cannot be reached: the listener could not listen on the port it was given.
    bool Unreachable() const { return m_unreachable; }
    // Senders through the server; each does nothing while the server is not connected.
    // Records the invitee for the listener, sends 1070 and shows the notice.
    void InviteToPrivateChat(const QString& user) override;
    // 1060 (MainCams.cpp): the private cam window opened first and the user named to it;
    // nothing goes out while its cam server does not listen.
    void InviteToPrivateCam(const QString& user) override;
    void InviteToPublicCam(const QString& user) override; // 1066, no notice
    void GrantCamView(const QString& requester);          // 1064
    // A request that passed the policy: a dialog of its own, whose "Yes" runs AcceptRequest.
    void ShowRequestDialog(const IncomingRequest& request);
    // What "Yes" starts, by the request's kind.
    void AcceptRequest(const IncomingRequest& request);
    // The connecting side of an accepted chat invitation: a new window connects to the
    // inviter's listener and opens the chat itself (an empty port is DefaultPeerPort).
    void ConnectPrivateChat(const QString& user, const QString& address, const QString& port);
    // The connecting side of an accepted file invitation: a new receiving window connects to
    // the inviter's listener. Virtual so that a test can see what is asked for.
    virtual void ConnectFileTransfer(const QString& user, const QString& address,
                                     const QString& port, const QString& path, int kind);
    // A cam viewer on the inviter's private cam server (MainCams.cpp), without the one-viewer
    // rule; virtual so that a test can see what is asked for.
    virtual void AcceptCamInvitation(const QString& user, const QString& address,
                                     const QString& port);

    // --- Private messages, sounds and notices through the server (MainMessages.cpp) -------
    // Sent as built by the private message window, only while the server is connected.
    void SendPrivateMessage(const QString& params) override; // 1050
    void SendSound(const QString& params) override;          // 1053
    bool ServerOnline() const override;
    // What the server relays (1051, 1052, 1054, 1056, 1058): the blocked list and the message
    // policy, then the partner's window. A command that cannot be read is logged as
    // "Server Command" and dropped; these never throw, so the session stays open.
    void ReceivePrivateMessage(const QString& params);
    void PartnerOffline(const QString& params);
    void ReceiveSound(const QString& params);
    void BlockedNotice(const QString& params);
    void RefusedNotice(const QString& params);
    // The first private message window in screen order whose partner is exactly the user.
    class TfrmPM* FindPMWindow(const QString& user) const;

    // --- Rooms (MainRooms.cpp) ------------------------------------------------------------
    // The room window's host: the server session's address and port, the cam status now.
    QString RoomServerAddress() override;
    quint16 RoomServerPort() override;
    QString CamStatus() override;
    // 1030 while the server is connected; false, and nothing sent, while it is not.
    bool CreateRoom(const QString& room, int rating, const QString& greeting);
    // 1037 while the server is connected.
    void FindUserInChat(const QString& user);
    // What the server answers (1031, 1038, 1039); each throws std::invalid_argument when a
    // parameter it reads is missing, which fails the server command.
    void RoomCreated(const QString& params);
    void UserInRoom(const QString& params);
    void UserNotInRoom(const QString& params);
    // A new room creation dialog, not modal; each execution opens one more.
    void ActionCreateRoomExecute();

    // --- Commands and menus (MainMenus.cpp) ------------------------------------------------
    // Every command of the window, in the order of its action list; each action's objectName
    // is its name and its "category" property the group it belongs to.
    QList<QAction*> MenuActions;
    QAction* ActionConnect = nullptr;
    QAction* ActionLogOff = nullptr;
    QAction* ActionExit = nullptr;
    QAction* ActionShow = nullptr;
    QAction* ActionRegInfo = nullptr;
    QAction* ActionPrefs = nullptr;
    QAction* ActionEditProfile = nullptr;
    QAction* ActionProfImage = nullptr;
    QAction* ActionOfflineFriend = nullptr;
    QAction* ActionMsg0 = nullptr;
    QAction* ActionMsg1 = nullptr;
    QAction* ActionMsg2 = nullptr;
    QActionGroup* MsgGroup = nullptr;
    QAction* ActionHelp = nullptr;
    QAction* ActionAbout = nullptr;
    QAction* ActionEmail = nullptr;
    QAction* Actionkivdot = nullptr;
    QAction* ActionStartPublicCam = nullptr;
    QAction* ActionStartPrivateCam = nullptr;
    QAction* ActionCamWiz = nullptr;
    QAction* ActionAudioWiz = nullptr;
    QAction* ActionCreateRoom = nullptr;
    // The Online tree's, on FSelOnline.
    QAction* ActionPM0 = nullptr;
    QAction* ActionProfileO = nullptr;
    QAction* ActionFriendO = nullptr;
    QAction* ActionFindChat = nullptr;
    QAction* ActionPrivateCam = nullptr;
    QAction* ActionPrivateChat = nullptr;
    QAction* ActionFile = nullptr;
    QAction* ActionBlockO = nullptr;
    QAction* ActionUnBlockO = nullptr;
    // The Cams tree's, on FSelCam.
    QAction* ActionPubCamView = nullptr;
    QAction* ActionCFindInChat = nullptr;
    // The Friends tree's, on FSelFriend.
    QAction* ActionPMF = nullptr;
    QAction* ActionProfileF = nullptr;
    QAction* ActionFFindInChat = nullptr;
    QAction* ActionPChat = nullptr;
    QAction* ActionPCam = nullptr;
    QAction* ActionFFile = nullptr;
    QAction* ActionRemoveFriend = nullptr;
    // The main menu's "Actions" menu, the trees' popups, the status bar's and the tray's.
    QMenu* Actions1 = nullptr;
    QMenu* PopOnline = nullptr;
    QMenu* PopCams = nullptr;
    QMenu* PopFriends = nullptr;
    QMenu* PopStat = nullptr;
    QMenu* PopMain = nullptr;
    // What a menu's opening runs: the selected names, then the captions, enabled state and
    // visibility of the tree's actions. A selection change alone changes none of them.
    void UpdateActionsMenu();
    void UpdateOnlineActions();
    void UpdateCamActions();
    void UpdateFriendActions();
    // The selected names, stored when a menu opens; empty when no user node was selected.
    QString FSelOnline, FSelCam, FSelFriend;
    // "Add Offline Friend": a valid user name joins the friends list; anything else is refused
    // with a message.
    void ActionOfflineFriendExecute();

    // --- Window registry (MainOperations.cpp) ---------------------------------------------
    // The windows this main window made, found by their Name (objectName) and kept in screen
    // order: the most recently active first.
    // Takes the form's objectName as its name, or that name with "_1", "_2", ... when a window
    // of that name is open; returns the name given.
    QString AddForm(QWidget* form);
    QList<QWidget*> Forms() const;
    // The form whose Name equals the text exactly; nullptr when none.
    QWidget* FindForm(const QString& name) const;
    // The first form in screen order whose Name begins with prefix and that match accepts.
    QWidget* FindFormStartingWith(const QString& prefix,
                                  const std::function<bool(QWidget*)>& match = {}) const;
    // base when no name in taken equals it (ignoring case), else base + "_N", N the smallest
    // number from 1 that makes it free.
    static QString UniqueFormName(const QString& base, const QStringList& taken);

signals:
    // The window closed for real (or the session ended): the program may end.
    void closedForReal();

protected:
    bool event(QEvent* event) override;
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
    // The form (MainShell.cpp); the actions and menus (MainMenus.cpp).
    void BuildForm();
    void BuildActions();
    void BuildMenus();
    void AttachTreePopup(QTreeWidget* tree, QMenu* menu, void (TfrmMain::*update)());
    // The Actions menu's context part: its separator and the eighteen tree commands.
    void HideContextPart();
    // The commands' and submenus' pictures from the tree image list.
    void ShowMenuIcons();
    void PubCamViewExecute(const QString& owner);
    void UnblockUser(const QString& user);
    void RemoveFriend(const QString& user);
    // The box that says why a name was not stored on a list.
    void TellNotStored(const QString& caption, const QString& problem);
    // Shows a window found by name in front, restored when minimised.
    static void BringToFront(QWidget* window);
    // A new cam viewer window on the owner's cam at that address.
    void OpenViewer(const QString& user, const QString& address, const QString& port);
    // Makes the tab control and its pages, once; every use of them comes through here.
    void BuildLists();
    // The tree of that page, made and filled with what it is to show when first asked for.
    QTreeWidget* ListTree(ContactTrees::Tree tree);
    void ShowStartTab();
    // Rooms (MainRooms.cpp).
    void HandleRoomReply(int code, const QString& params);
    void LoadTreeImages();
    void LoadLook();
    // Session (MainSession.cpp).
    void FormShow();
    void ActionConnectExecute();
    void ActionLogOffExecute();
    void ActionExitExecute();
    void ActionMsgExecute(int status);
    void ImgUrlClick();
    // Trees (MainTrees.cpp).
    void MakeContactTrees();
    void ShowDesignTrees();
    void ApplyTree(ContactTrees::Tree tree);
    void PlayFriendSound();
    // Registry (MainOperations.cpp).
    void FormActivated(QObject* form);
    // Peers (MainPeers.cpp).
    void MakePeerLinks();
    // A private chat window owned and registered by this window, its partner set, not shown.
    TfrmPChat* MakeChatWindow(const QString& partner);
    // After the preferences: a changed listen port moves the listener at once when it listens
    // or should; a changed cam listen port moves a private cam that does not serve.
    void MoveListener();
    void MoveCamServer(const QString& oldPort);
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
    QVector<QIcon> m_treeIcons;
    std::unique_ptr<TDataMod> m_dataMod;
    std::unique_ptr<ContactTrees> m_trees;
    // By ContactTrees::Tree: what each tree is to show, made or not, and what its widget shows.
    TreeModel m_wantedTrees[4];
    TreeModel m_shownTrees[4];
    struct ListWidgets
    {
        QTabWidget* tabs = nullptr;
        QTreeWidget* trees[4] = {}; // by ContactTrees::Tree, in the tabs' order; once made
    } m_lists;
    const ListWidgets& Lists()
    {
        BuildLists();
        return m_lists;
    }
    int m_startTab = 0; // the tab the lists open on, from the settings at the first show
    std::unique_ptr<PeerListener> m_listener;
    QString m_listenerPort; // the port the listener was last started on, as the settings name it
    bool m_unreachable = false;                 // said once, until the listener listens again
    std::unique_ptr<Invitations> m_invitations; // uses the listener's invitees
    QList<QPointer<QWidget>> m_forms;           // screen order
    bool m_wizardOpen = false;
    QSystemTrayIcon* m_tray = nullptr;
    bool m_trayAvailable = false;
    bool m_shown = false;
    bool m_formShowPending = false; // shown, the start-up connect waits for the first paint
    bool m_askedAtStart = false;    // the first start's wizard ran before the window showed
    bool m_sessionEnding = false;
    QTimer* m_sessionEndTimer = nullptr;
    bool m_closed = false;
    QAction* m_contextSeparator = nullptr; // before the Actions menu's context part
    bool m_selCamByRequest = false;        // FSelCam's cam is viewed on request
    // A box's loop hands on server lines, so a reply that would open a box while one is
    // open is held, or dropped, rather than piling boxes on the stack.
    BoxQueue<QStringList> m_roomQuestions{8}; // user and room, asked in turn
    int m_changeRoomBoxes = 0;                // "Change Chat Room?" boxes open, one in another
    static constexpr int MaxChangeRoomBoxes = 2;
    bool m_oneCamBoxOpen = false;
};
