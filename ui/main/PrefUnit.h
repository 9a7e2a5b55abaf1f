#pragma once

#include "core/MainSettings.h"
#include "core/MemberContext.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class TColorBox;
class TDataMod;

// What the preferences window asks of the main window.
class PrefHost
{
public:
    virtual ~PrefHost() = default;

    virtual void LogError(const QString& text) = 0;
    // The options the running client uses; they may differ from the stored ones.
    virtual const MainSettings& CurrentOptions() const = 0;
    // The contact lists the client consults; removals and unblocks act on them at once.
    virtual TDataMod& DataMod() = 0;
    virtual void RebuildFriendTree() = 0;
    // Re-reads the Server and General options just stored and applies them.
    virtual void ReloadSettings() = 0;
};

// The window "My Preferences": eight pages chosen from the tree on the left (General, Themes,
// Fonts, Webcam, Servers, Listening Ports, Friends, Blocking). Not modal; every opening is a
// window of its own with the values of that moment, and it frees itself when closed. OK
// checks the addresses and ports, writes every option and has the main window re-read its
// own; Cancel and the close box write nothing. Friend removals and unblocks act at once.
//   auto* prefs = new TfrmPref(ctx, host, mainWindow);
//   prefs->show();
class TfrmPref : public QDialog
{
    Q_OBJECT
public:
    // Fills every page: the General and endpoint values from the host, the rest from the
    // settings. A stored value that cannot be read is logged and shows its default; a stored
    // index outside its list shows the list's default entry.
    TfrmPref(MemberContext& ctx, PrefHost& host, QWidget* owner = nullptr);
    ~TfrmPref() override;

    enum Page
    {
        pgGeneral,
        pgThemes,
        pgFonts,
        pgWebcam,
        pgServers,
        pgListeningPorts,
        pgFriends,
        pgBlocking,
        PageCount
    };

    // The edits in the order OK checks and writes them.
    enum Endpoint
    {
        epServerIP,
        epServerPort,
        epCamIP,
        epCamPort,
        epCamListenPort,
        epListenPort,
        EndpointCount
    };

    // "server address", "server port", ... as the refusal message names the field.
    static QString EndpointName(Endpoint field);
    // Nothing for an acceptable text; else the refusal message. Addresses must not be blank;
    // ports are decimal digits only, from 1 to 65535.
    static QString CheckEndpoint(Endpoint field, const QString& text);

    void Button1Click(); // OK
    void Button2Click(); // Cancel
    void Button4Click(); // "Remove From List"
    void Button3Click(); // "Unblock User"

    // The override font as now chosen.
    QString FFace, FColor;
    int FSize = 10, FStyle = 0;

    // The controls, named as their objectName.
    QTreeWidget* Tree = nullptr;
    QStackedWidget* PageControl = nullptr;
    QPushButton* Button1 = nullptr; // "OK"
    QPushButton* Button2 = nullptr; // "Cancel"
    QComboBox* ComboTab = nullptr;
    QComboBox* ComboPM = nullptr;
    QCheckBox* CheckClose = nullptr;
    QCheckBox* CheckKIVTop = nullptr;
    QComboBox* ComboTheme = nullptr;
    QComboBox* ComboFace = nullptr;
    TColorBox* ComboColor = nullptr;
    QComboBox* ComboStyle = nullptr;
    QComboBox* ComboSize = nullptr;
    QCheckBox* CheckFont = nullptr;
    QPlainTextEdit* MemoEx = nullptr;
    QCheckBox* CheckMyCam = nullptr;
    QCheckBox* CheckCamTop = nullptr;
    QCheckBox* CheckRequest = nullptr;
    QLineEdit* Edits[EndpointCount] = {};
    QListWidget* ListFr = nullptr;
    QPushButton* Button4 = nullptr; // "Remove From List"
    QListWidget* ListBlock = nullptr;
    QPushButton* Button3 = nullptr; // "Unblock User"

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildForm();
    QWidget* BuildGeneralPage();
    QWidget* BuildThemesPage();
    QWidget* BuildFontsPage();
    QWidget* BuildWebcamPage();
    QWidget* BuildEndpointPage(Endpoint first, Endpoint last, const QString& note);
    QWidget* BuildListPage(QListWidget*& list, QPushButton*& button, const QString& name,
                           const QString& text, const QString& buttonName, const QString& caption);
    void LoadValues();
    void FillFriends();
    void FillBlocked();
    void TreeChange();
    void UpdateExampleFont();
    // False, with the message shown and the field's page in front, when a field is refused.
    bool CheckEndpoints();
    // Writes every option in the fixed order; false when the store refused a write.
    bool SaveSettings();
    void Log(const QString& text) const;

    MemberContext& m_ctx;
    PrefHost& m_host;
    bool m_placed = false;
};
