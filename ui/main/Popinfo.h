#pragma once

#include "core/MemberContext.h"

#include <QPoint>
#include <QRect>
#include <QTimer>
#include <QWidget>

class QFrame;
class QLabel;

// The notice popup: a short text in a small borderless window for a few seconds, or until
// its text is clicked. One per notice; it frees itself when closed, and notices shown in
// quick succession stack on the same place, the newest on top.
//   TfrmPopInfo::PopInfo(ctx, mainWindow, "A private chat invitation was sent to anna");
class TfrmPopInfo : public QWidget
{
    Q_OBJECT
public:
    static constexpr int PopWidth = 200;
    static constexpr int PopHeight = 80;

    explicit TfrmPopInfo(const MemberContext& ctx, QWidget* owner = nullptr);

    // Right above the main window's frame, 20 pixels in from its left edge.
    void ShowNearMainWindow(const QString& text, const QRect& mainFrame, const QRect& workArea);
    // In the bottom-right corner of the work area.
    void ShowAtScreenCorner(const QString& text, const QRect& workArea);

    // Where the popup's top-left goes. Both keep the popup inside the work area: the corner
    // is taken from the area's right and bottom edges, so a panel at the top or on the left
    // (an area not starting at 0, 0) does not push it off the screen.
    static QPoint NearMainWindowPos(const QRect& mainFrame, const QRect& workArea);
    static QPoint ScreenCornerPos(const QRect& workArea);

    // The main window's notice: at the corner of its screen's work area while it is
    // minimised or hidden in the tray, else right above it.
    static TfrmPopInfo* PopInfo(const MemberContext& ctx, QWidget* mainWindow, const QString& text);

    QFrame* Panel1 = nullptr;
    QLabel* LabInfo = nullptr;
    QTimer Timer1;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowAt(const QString& text, const QPoint& topLeft);

    const MemberContext& m_ctx;
};
