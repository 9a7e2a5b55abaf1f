#pragma once

// The command numbers of the main server's sessions.
enum MainCommand : int
{
    SRV_HELLO = 1000,
    SRV_LOGON = 1001,
    SRV_LISTS = 1002,
    SRV_MESSAGE = 1003,
    SRV_REFRESH = 1011,
    SRV_CREATE_ROOM = 1030,
    SRV_ROOM_CREATED = 1031,
    SRV_FIND_USER = 1037,
    SRV_USER_IN_ROOM = 1038,
    SRV_USER_NOT_IN_ROOM = 1039,
    SRV_PM_SEND = 1050,
    SRV_PM = 1051,
    SRV_PM_OFFLINE = 1052,
    SRV_SOUND_SEND = 1053,
    SRV_SOUND = 1054,
    SRV_PM_BLOCK = 1055,
    SRV_BLOCKED_NOTICE = 1056,
    SRV_PM_REFUSE = 1057,
    SRV_REFUSED_NOTICE = 1058,
    SRV_CAM_INVITE = 1060,
    SRV_CAM_INVITATION = 1061,
    SRV_CAM_VIEW_REQUEST = 1062,
    SRV_CAM_VIEW_REQUESTED = 1063,
    SRV_CAM_VIEW_GRANT = 1064,
    SRV_CAM_VIEW_GRANTED = 1065,
    SRV_PUBCAM_INVITE = 1066,
    SRV_PUBCAM_INVITATION = 1067,
    SRV_CHAT_INVITE = 1070,
    SRV_CHAT_INVITATION = 1071,
    SRV_FILE_INVITE = 1080,
    SRV_FILE_INVITATION = 1081,
    SRV_RELOAD = 1500,
    SRV_BOOT_USER = 1501,
};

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
