#pragma once

#include "updater/Signature.h"

#include <QStringList>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;
class Prompts;
class Shell;
class UpdateDownload;

// What the updater window needs from its surroundings; the program fills it from its folder,
// its settings and its command line, a test from its own temporary folders.
struct UpdaterSetup
{
    Shell* shell = nullptr;
    Prompts* prompts = nullptr;
    QString programDir;  // the updater's own folder: "Updates" is made here when possible
    QString fallbackDir; // the per-user Updates folder, used when the program folder is not
    QString runtimeDir;  // the messenger's single-instance folder; empty: the default one
    QList<CodeSignature::PublisherKey> publisherKeys;
    QStringList arguments;              // the command line without the program name
    qint64 downloadCeiling = 512 << 20; // the most a download may write
    int downloadIdleMs = 60000;         // how long a download may bring nothing
};

// The updater's window: downloads the installer named on the command line and, on
// "Install Now", checks its signature, asks the messenger to close and runs it.
class TupdMain : public QWidget
{
    Q_OBJECT
public:
    explicit TupdMain(UpdaterSetup setup, QWidget* parent = nullptr);
    ~TupdMain() override;

    void SetStatus(const QString& text);
    bool CloseMessenger();
    void ClearUpdatesFolder();
    void StartDownload();

    QString updatesDir() const { return FUpdatesDir; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void DownloadHeaderEnd(qint64 contentLength);
    void DownloadDocBegin(const QString& docName, const QString& fileName);
    void DownloadDocData(qint64 pieceLength);
    void DownloadDocEnd(const QString& fileName);
    void DownloadFailed(const QString& reason);
    void Button1Click();
    void LabUrlClick();
    void ShowFileError(const QString& text);
    void RefuseDownload(const QString& text);
    void ShowProgress();
    void BuildForm();

    UpdaterSetup m_setup;
    bool m_shown = false;

    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QProgressBar* PBar = nullptr;
    QLabel* Plab = nullptr;
    QLabel* LabUrl = nullptr;
    QPushButton* Button1 = nullptr;
    QStatusBar* Stat = nullptr;
    QLabel* StatText = nullptr;
    UpdateDownload* Download = nullptr;

    QString FUrl;
    QString FUpdatesDir;
    QString FFileName;
    bool FFailed = false; // the last download ended without a document
    QString FFailure;     // and this is why
    qint64 FContentLength = 0;
    qint64 FReceived = 0;
};
