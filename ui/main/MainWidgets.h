#pragma once

#include <QColor>
#include <QFrame>
#include <QPixmap>
#include <QString>
#include <QTabBar>
#include <QTabWidget>
#include <functional>

// A panel with a centred caption that reports clicks, as the log-on panel needs.
class ClickPanel : public QFrame
{
    Q_OBJECT
public:
    explicit ClickPanel(QWidget* parent = nullptr);

    void setCaption(const QString& caption);
    const QString& caption() const { return m_caption; }
    void setColour(const QColor& colour);
    QColor colour() const { return m_colour; }
    // The caption's own font and colour; the panel's children keep theirs.
    void setCaptionFont(const QFont& font, const QColor& colour);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_caption;
    QColor m_colour;
    QFont m_captionFont;
    QColor m_captionColour;
    bool m_pressed = false;
};

// The status bar's two panels: a text panel and a narrow one that shows an image of the tree
// image list under its text.
class StatusPanels : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kTextWidth = 218;
    static constexpr int kImageWidth = 16;

    explicit StatusPanels(std::function<QPixmap(int)> images, QWidget* parent = nullptr);

    void setPanelText(int panel, const QString& text);
    QString panelText(int panel) const;
    void setImage(int index);
    int image() const { return m_image; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<QPixmap(int)> m_images;
    QString m_text[2];
    int m_image = -1;
};

// Tab buttons drawn by the program: each tab a fixed button, filled without an outline, its
// label at the top, 5 pixels in from the left edge.
class TabButtons : public QTabBar
{
    Q_OBJECT
public:
    static constexpr int kTabWidth = 53;
    static constexpr int kTabHeight = 18;

    // The selected tab's fill (with a black label) and the others' (with a white one).
    TabButtons(const QColor& selected, const QColor& other, QWidget* parent = nullptr);

protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_selected;
    QColor m_other;
};

// A tab widget whose tabs are TabButtons.
class PageTabs : public QTabWidget
{
    Q_OBJECT
public:
    PageTabs(const QColor& selected, const QColor& other, QWidget* parent = nullptr);
    TabButtons* buttons() const { return m_buttons; }

private:
    TabButtons* m_buttons;
};

// A background painted as one rounded rectangle (7 x 7 corner ellipse) with a black 1-pixel
// outline; outside the corners the widget's window colour shows.
class RoundedBackground : public QWidget
{
    Q_OBJECT
public:
    explicit RoundedBackground(const QColor& fill, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
};

// Centres a window on the desktop that its owner is on (the primary one without an owner).
void CentreOnDesktop(QWidget* window, const QWidget* owner);
