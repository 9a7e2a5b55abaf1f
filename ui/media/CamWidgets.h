#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QLabel;
struct MemberContext;

// Small pieces the cam windows share: their status line, their remembered place, their log.

// A status line of sunken panels side by side, each of a fixed width but the last, which
// takes the rest; one panel is a simple status text. Pressing a mouse button on it and
// letting go are reported (the cam windows show their log meanwhile).
class CamStatusBar : public QWidget
{
    Q_OBJECT
public:
    explicit CamStatusBar(const QList<int>& widths, QWidget* parent = nullptr);

    void setPanelText(int panel, const QString& text);
    QString panelText(int panel) const;
    int panelCount() const { return int(m_panels.size()); }

signals:
    void pressed();
    void released();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<int> m_widths;
    QList<QLabel*> m_panels;
};

// The window's place as the settings keep it under the class name: centred, or at its stored
// left and top (kept on the screen), else where the desktop puts it. A value that cannot be
// read is logged and the window stays where it is.
void RestoreCamWindowPosition(const MemberContext& ctx, QWidget* window, const QString& className,
                              const std::function<void(const QString&)>& log);
// Stores the place unless the window is minimised.
void SaveCamWindowPosition(const MemberContext& ctx, QWidget* window, const QString& className,
                           const std::function<void(const QString&)>& log);

// "Save Log": the save dialog in `folder` for a text file; the lines, one a line, into the
// chosen file. False when cancelled or the file could not be written (said in a box).
bool SaveCamLog(const MemberContext& ctx, QWidget* parent, const QString& folder,
                const QStringList& lines);

// One line of a cam window's log: the time, " - ", the text.
QString CamLogLine(const QString& text);
