#pragma once

// The command numbers of every line the program speaks: the main server's sessions (rooms,
// private messages, invitations) and the direct links between two members. One list, so the
// client, its features and the test network cannot drift apart.

// The main server's sessions.
enum ServerCommand : int
{
    SRV_HELLO = 1000,
    SRV_LOGON = 1001,
    SRV_LISTS = 1002,
    SRV_MESSAGE = 1003,
    SRV_REFRESH = 1011,
    // Rooms.
    SRV_CREATE_ROOM = 1030,
    SRV_ROOM_CREATED = 1031,
    SRV_FIND_USER = 1037,
    SRV_USER_IN_ROOM = 1038,
    SRV_USER_NOT_IN_ROOM = 1039,
    // Private messages, sounds and notices.
    SRV_PM_SEND = 1050,        // partner, own name, escaped text, FontSpec
    SRV_PM = 1051,             // addressee (the member), sender, escaped text, FontSpec
    SRV_PM_OFFLINE = 1052,     // user
    SRV_SOUND_SEND = 1053,     // partner, own name, sound index
    SRV_SOUND = 1054,          // addressee, sender, sound index
    SRV_PM_BLOCK = 1055,       // sender, own name
    SRV_BLOCKED_NOTICE = 1056, // the member, the user who blocked the member
    SRV_PM_REFUSE = 1057,      // sender, own name
    SRV_REFUSED_NOTICE = 1058, // the member, the user who refused
    // Invitations and requests that agree on a direct session.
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
    // The server's own administration.
    SRV_RELOAD = 1500,
    SRV_BOOT_USER = 1501,
};

// The peer link vocabulary: every direct connection between two members carries these.
enum PeerCommand : int
{
    PEER_HELLO = 3000,
    PEER_CHAT_OPEN = 3001, // own user name, bare
    PEER_CHAT_ACCEPTED = 3002,
    PEER_TEXT = 3003,
    PEER_SOUND = 3004,
    PEER_TYPING = 3005,
    PEER_FILE_REQUEST = 3010,
    PEER_FILE_SIZE = 3011, // bare
    PEER_FILE_READY = 3012,
    PEER_FILE_RECEIVED = 3013,
    PEER_FILE_REFUSED = 3014,
    PEER_CAM_INVITE = 3050,
    PEER_VOICE_INVITE = 3051,
    PEER_CAM_DECLINED = 3052,
    PEER_VOICE_DECLINED = 3053,
    PEER_VOICE_OUT = 3098,
    PEER_VOICE_IN = 3099,
    PEER_VOICE_UNABLE = 3103,
    PEER_VOICE_OUT_OK = 3105,
    PEER_VOICE_IN_OK = 3107,
};
