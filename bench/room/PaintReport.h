#pragma once

// What the two room programs of the room bench share, both Qt alone: the platform, the list's
// pictures, and the report of each paint of the view that follows a frame.

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QPixmap>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/prctl.h>
#include <unistd.h>

namespace RoomBench {

// The display when there is one (the windows a member sees), offscreen otherwise; the
// program ends with the bench that started it.
inline void ChoosePlatform()
{
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
}

// A 16 x 16 picture per rating and gender, as the main window's tree pictures are.
inline QPixmap TreePicture(int index)
{
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor::fromHsv((index * 40) % 360, 160, 200));
    painter.setPen(Qt::darkGray);
    painter.drawEllipse(2, 2, 12, 12);
    return picture;
}

inline void Say(const char* text)
{
    const ssize_t written = write(STDOUT_FILENO, text, strlen(text));
    (void)written;
}

// Counts the frames the program read and, after the first paint of the view that follows
// one, says "painted N" once the paint pass is over.
class PaintReport : public QObject
{
public:
    explicit PaintReport(QWidget* viewport) : m_viewport(viewport)
    {
        viewport->installEventFilter(this);
    }

    void FrameRead() { ++m_frames; }

    void Announce(QSize view, QSize list)
    {
        char text[96];
        std::snprintf(text, sizeof text, "view %d %d\nlist %d %d\n", view.width(), view.height(),
                      list.width(), list.height());
        Say(text);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_viewport && event->type() == QEvent::Paint && m_frames > m_reported &&
            !m_pending) {
            m_pending = true;
            QTimer::singleShot(0, this, [this] {
                m_pending = false;
                m_reported = m_frames;
                char text[32];
                std::snprintf(text, sizeof text, "painted %lld\n", m_reported);
                Say(text);
            });
        }
        return false;
    }

private:
    QWidget* m_viewport;
    long long m_frames = 0;
    long long m_reported = 0;
    bool m_pending = false;
};

} // namespace RoomBench
