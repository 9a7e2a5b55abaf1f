#pragma once

#include "conversation/TransferLink.h"
#include "core/MemberContext.h"
#include "ui/conversation/TransferHosts.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QString>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

// Work that runs inside one call on the GUI thread (zipping, unpacking) keeps the windows
// painting and the Cancel button working: Tick hands pending events on at most once per
// interval, so the work is not slowed by it.
class GuiWorkPacer
{
public:
    explicit GuiWorkPacer(int intervalMs = 40);
    void Tick();

private:
    QElapsedTimer m_clock;
    int m_intervalMs;
};

// A window that runs such work: while it runs, a close only hides the window and asks the
// work to stop (StopWanted); the window closes for real once the work has returned, so it is
// never deleted under its own feet, and the work is never started twice.
//   if (!BeginWork()) return;
//   ... work whose hooks call Pace() and stop when StopWanted() ...
//   EndWork(); // closes now when a close came meanwhile
class GuiWorkGuard
{
public:
    explicit GuiWorkGuard(QWidget* window) : m_window(window) {}

    bool Busy() const { return m_busy; }
    bool StopWanted() const { return m_stopWanted; }
    // False when work already runs.
    bool BeginWork();
    void Pace() { m_pacer.Tick(); }
    void EndWork();
    // Hooks for the work: the percent done shown on `bar`, and the pacing. Both stop the
    // work once a close came.
    std::function<bool(int)> BarHook(QProgressBar* bar);
    std::function<bool()> PaceHook();
    // From closeEvent: true when the close must wait for the work (the window is hidden).
    bool DeferClose();

private:
    QWidget* m_window;
    GuiWorkPacer m_pacer;
    bool m_busy = false;
    bool m_stopWanted = false;
};

// Shows `window` centred on the screen, in front, as a window of its own (a task bar button,
// not tied to an owner that may be hidden in the tray); `placed` keeps a moved window where
// the member put it.
void ShowOwnWindow(QWidget* window, bool& placed);
// `prefix` + `path` fitted to the label's width less 30 pixels, middle folders elided.
void SetPathLabel(QLabel* label, const QString& prefix, const QString& path);
// `prefix` + the names, comma-separated, cut at the label's width less 30 pixels.
void SetListLabel(QLabel* label, const QString& prefix, const QStringList& names);
// A bar that takes any 64-bit size: sizes beyond its int range are scaled.
void SetBarProgress(QProgressBar* bar, qint64 done, qint64 size);
// The work is done: the bar shows full, whatever its range.
void SetBarFull(QProgressBar* bar);

// What the sending and the receiving window share: a fixed form of 393 by 214 with the
// information, file and progress texts, the bar, the status line and "Cancel", reporting the
// link's events. It frees itself when closed.
class TTransferWindow : public QDialog, public FileTransferHost
{
    Q_OBJECT
public:
    ~TTransferWindow() override;

    QString StatusText() const;
    void SetStatus(const QString& text);

    // FileTransferHost: the texts and the bar, the error log, the beep.
    void TransferStatus(const QString& text) override { SetStatus(text); }
    void TransferProgress(qint64 done, qint64 size) override;
    void TransferLog(const QString& line) override;
    void TransferBeep() override;

    // The progress shown is brought up to date this often in a transfer, and at least every
    // ProgressIntervalMs.
    static constexpr qint64 ProgressSteps = 200;
    static constexpr int ProgressIntervalMs = 250;

    QLabel* LabInfo = nullptr;
    QLabel* LabFile = nullptr;
    QLabel* LabProg = nullptr;
    QProgressBar* ProgBar = nullptr;
    QLabel* Stat = nullptr;
    QPushButton* Button1 = nullptr; // "Cancel", also Escape: closes the window

protected:
    TTransferWindow(const MemberContext& ctx, TransferWindowHost& host, const QString& name,
                    const QString& caption, QWidget* owner);

    void PlayComplete() const;
    void showEvent(QShowEvent* event) override;
    // A plain close: QDialog's own would reject and so close again from inside the close.
    void closeEvent(QCloseEvent* event) override;
    // Escape closes as Cancel does.
    void reject() override { close(); }

    const MemberContext& m_ctx;
    TransferWindowHost& m_host;

private:
    bool m_placed = false;
    qint64 m_shownDone = -1;
    qint64 m_shownSize = -1;
    QElapsedTimer m_shownClock;
};
