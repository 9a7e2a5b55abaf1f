#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <utility>

// Items shown one at a time, each in a modal box. A box's loop still hands on server lines,
// so an item that comes while one shows waits for that box to close instead of opening one
// inside it: a stream of them cannot pile boxes on the stack. Beyond `max` waiting, more are
// dropped, and Add says so.
template <typename T> class BoxQueue
{
public:
    explicit BoxQueue(qsizetype max) : m_max(max) {}

    // Adds `item`; unless a box shows already, shows it and each one that comes meanwhile
    // through `show(item)`. `owner` holds this queue and may go while a box is open: then
    // nothing more is shown. False when the item was dropped.
    template <typename Show> bool Add(QObject* owner, T item, Show show)
    {
        if (m_waiting.size() >= m_max)
            return false;
        m_waiting.append(std::move(item));
        if (m_showing)
            return true;
        m_showing = true;
        const QPointer<QObject> alive(owner);
        while (!m_waiting.isEmpty()) {
            show(m_waiting.takeFirst());
            if (!alive)
                return true;
        }
        m_showing = false;
        return true;
    }

    // A box of this queue is open.
    bool Showing() const { return m_showing; }

private:
    QList<T> m_waiting;
    qsizetype m_max;
    bool m_showing = false;
};
