#pragma once

#include "fakes/TwoMemberNet.h"
#include "ui/conversation/ChatUnit.h"

// A member of the test network with its own main window, in rooms.
struct RoomMember : NetMember<>
{
    // The open room window (not one that is closing); nullptr when there is none.
    TfrmChat* room() const;
    // Every room window the main window made that still exists.
    int roomWindows() const;
    // Joins through the main window and waits until the room window lists the member.
    TfrmChat* enter(KivNet& net, const QString& room);
    // Waits until the open room window lists `user`.
    bool sees(const QString& user) const;
};

// Lets closed windows free themselves.
void FlushDeletes();
