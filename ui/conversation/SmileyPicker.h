#pragma once

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <array>

// The emoticon picker `PImgs`: 114 x 92 pixels holding `PImgCont` with the twenty cells
// `Image1` to `Image20` (20 x 20, in four rows of five at 22-pixel steps from (2, 2)). Cell
// `Image`k has tag k - 1 and shows picture k. It hides when it loses the focus.
class TSmileyCell : public QLabel
{
    Q_OBJECT

public:
    TSmileyCell(int tag, QWidget* parent);
    int Tag() const { return m_tag; }

signals:
    void clicked(int tag);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_tag;
    bool m_pressed = false;
};

class TSmileyPicker : public QFrame
{
    Q_OBJECT

public:
    static constexpr int CellCount = 20;

    explicit TSmileyPicker(QWidget* parent = nullptr);

    // Picture k (1..20) into cell `Image`k; a null picture leaves the cell empty.
    void SetPicture(int k, const QImage& picture);
    TSmileyCell* Cell(int tag) const;

signals:
    void ImageClick(int tag);
    void PImgsExit();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* m_container;
    std::array<TSmileyCell*, CellCount> m_cells{};
};
