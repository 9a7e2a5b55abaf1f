#pragma once

#include "core/MemberContext.h"
#include "media/CamViewer.h"
#include "ui/media/CamHosts.h"

#include <QMainWindow>
#include <QString>

class CamStatusBar;
class QAction;
class QLabel;
class QMenu;

// The cam viewer window: watches one member's cam, on the network's cam server (a public
// cam) or on that member's private cam server, asking for each picture only after the one
// before has arrived. It can save every picture it receives ("ActionSave", Shift+Ctrl+F12)
// and enlarge or shrink its picture. Its Name begins with "frmPubCamView"; the main window
// makes it (owner and host) and starts it; it frees itself when closed.
//   auto* view = new TfrmPubCamView(ctx, host, mainWindow);
//   view->StartViewing("alice", camServerAddress, "9960");
class TfrmPubCamView : public QMainWindow
{
    Q_OBJECT
public:
    TfrmPubCamView(const MemberContext& ctx, CamViewerHost& host, QWidget* owner = nullptr);
    ~TfrmPubCamView() override;

    // Caption owner + " Cam", shows the window and connects; a port that is no number
    // connects to port 0, whose refusal the window reports.
    void StartViewing(const QString& owner, const QString& address, const QString& port);

    void ActionHelpExecute();
    void ActionSaveExecute();  // save mode on or off
    void ActionPlusExecute();  // "Resize +"
    void ActionMinusExecute(); // "Resize -"
    void ActionDefExecute();   // "Default Size"
    // 10051, 10053, 10060: the box naming the owner, then the window closes.
    void ShowNoConnection();

    CamViewerLink& Link() { return m_link; }
    QString StatusText() const;

    bool FSaving = false;
    QString FSaveDir; // the owner's folder under the Cams folder while saving
    bool FAutoSize = true;
    int FNaturalWidth = 160;
    int FNaturalHeight = 120;

    QLabel* Image = nullptr;
    CamStatusBar* Stat = nullptr;
    QMenu* PopImg = nullptr;
    QAction* ActionHelp = nullptr;
    QAction* ActionSave = nullptr;
    QAction* ActionPlus = nullptr;
    QAction* ActionMinus = nullptr;
    QAction* ActionDef = nullptr;

    static constexpr const char* FormName = "frmPubCamView";
    // The window's client area around its picture.
    static constexpr int ExtraWidth = 10;
    static constexpr int ExtraHeight = 29;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildForm();
    void SetStatus(const QString& text);
    void ShowPicture(const QImage& picture, const QString& fileName);
    void ClearPicture();
    // The client area; the picture fills it but for the margins. A window too narrow for its
    // caption is widened, the picture in its middle.
    void SetClientSize(int width, int height);
    int TitleWidth() const;
    void PlaceChildren();

    const MemberContext& m_ctx;
    CamViewerHost& m_host;
    CamViewerLink m_link;
    QSize m_content; // the client area the picture asks for
    bool m_closed = false;
};
