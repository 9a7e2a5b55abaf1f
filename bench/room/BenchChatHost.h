#pragma once

// The main window as far as a room window asks, for the benches that run one: the address of
// the room service, the tree pictures (16 x 16 each, as the main window's), and nothing to do
// for the actions on a user.

#include "bench/room/PaintReport.h"
#include "ui/conversation/ConversationHost.h"

#include <QIcon>
#include <QList>

#include <cstdio>

class BenchChatHost : public ChatHost
{
public:
    explicit BenchChatHost(quint16 port) : m_port(port)
    {
        for (int i = 0; i < 9; ++i)
            m_icons << QIcon(RoomBench::TreePicture(i));
    }
    QString RoomServerAddress() override { return QStringLiteral("127.0.0.1"); }
    quint16 RoomServerPort() override { return m_port; }
    QString CamStatus() override { return QStringLiteral("0"); }
    QIcon TreeIcon(int index) const override
    {
        return index >= 0 && index < m_icons.size() ? m_icons[index] : QIcon();
    }
    bool HasCam(const QString&) const override { return false; }
    void OpenPMWindow(const QString&) override {}
    void ViewPublicCam(const QString&) override {}
    void InviteToPrivateChat(const QString&) override {}
    void InviteToPrivateCam(const QString&) override {}
    void LogError(const QString& text) override
    {
        std::fprintf(stderr, "error log: %s\n", qPrintable(text));
    }
    void OpenUrl(const QString&) override {}
    void ViewProfile(const QString&) override {}
    void AddFriend(const QString&) override {}
    void Block(const QString&) override {}

private:
    quint16 m_port;
    QList<QIcon> m_icons;
};
