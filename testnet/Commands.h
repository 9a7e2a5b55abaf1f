#pragma once

// The command numbers of the main server's sessions are the client's own.
#include "core/Commands.h"

// The 17 commands a client's server session handles: the only ones the main server sends.
inline bool IsClientCommand(int command)
{
    switch (command) {
    case SRV_HELLO:
    case SRV_LISTS:
    case SRV_MESSAGE:
    case SRV_ROOM_CREATED:
    case SRV_USER_IN_ROOM:
    case SRV_USER_NOT_IN_ROOM:
    case SRV_PM:
    case SRV_PM_OFFLINE:
    case SRV_SOUND:
    case SRV_BLOCKED_NOTICE:
    case SRV_REFUSED_NOTICE:
    case SRV_CAM_INVITATION:
    case SRV_CAM_VIEW_REQUESTED:
    case SRV_CAM_VIEW_GRANTED:
    case SRV_PUBCAM_INVITATION:
    case SRV_CHAT_INVITATION:
    case SRV_FILE_INVITATION:
        return true;
    default:
        return false;
    }
}
