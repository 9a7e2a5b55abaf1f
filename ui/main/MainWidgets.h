#pragma once

#include <QColor>
#include <QFrame>
#include <QPixmap>
#include <QString>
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

// Centres a window on the desktop that its owner is on (the primary one without an owner).
void CentreOnDesktop(QWidget* window, const QWidget* owner);
