#pragma once

// The command numbers of every line the program speaks, each written once here: the main
// server's sessions and the direct links between two members. The client's dispatchers and
// the test network take their vocabulary from these tables, so they cannot drift apart.

// The main server's sessions: X(name, number, reader). The reader is who takes the command
// in: Server for what a client sends; for what the server sends, the part of the client that
// handles it (the session itself, rooms, private messages, invitations and requests).
#define KIV_SERVER_COMMANDS(X)                                                                     \
    X(SRV_HELLO, 1000, Session)                                                                    \
    X(SRV_LOGON, 1001, Server)                                                                     \
    X(SRV_LISTS, 1002, Session)                                                                    \
    X(SRV_MESSAGE, 1003, Session)                                                                  \
    X(SRV_REFRESH, 1011, Server)                                                                   \
    /* Rooms. */                                                                                   \
    X(SRV_CREATE_ROOM, 1030, Server)                                                               \
    X(SRV_ROOM_CREATED, 1031, Rooms)                                                               \
    X(SRV_FIND_USER, 1037, Server)                                                                 \
    X(SRV_USER_IN_ROOM, 1038, Rooms)                                                               \
    X(SRV_USER_NOT_IN_ROOM, 1039, Rooms)                                                           \
    /* Private messages, sounds and notices. */                                                    \
    X(SRV_PM_SEND, 1050, Server)          /* partner, own name, escaped text, FontSpec */          \
    X(SRV_PM, 1051, Messages)             /* addressee (the member), sender, text, FontSpec */     \
    X(SRV_PM_OFFLINE, 1052, Messages)     /* user */                                               \
    X(SRV_SOUND_SEND, 1053, Server)       /* partner, own name, sound index */                     \
    X(SRV_SOUND, 1054, Messages)          /* addressee, sender, sound index */                     \
    X(SRV_PM_BLOCK, 1055, Server)         /* sender, own name */                                   \
    X(SRV_BLOCKED_NOTICE, 1056, Messages) /* the member, the user who blocked the member */        \
    X(SRV_PM_REFUSE, 1057, Server)        /* sender, own name */                                   \
    X(SRV_REFUSED_NOTICE, 1058, Messages) /* the member, the user who refused */                   \
    /* Invitations and requests that agree on a direct session. */                                 \
    X(SRV_CAM_INVITE, 1060, Server)                                                                \
    X(SRV_CAM_INVITATION, 1061, Invitations)                                                       \
    X(SRV_CAM_VIEW_REQUEST, 1062, Server)                                                          \
    X(SRV_CAM_VIEW_REQUESTED, 1063, Invitations)                                                   \
    X(SRV_CAM_VIEW_GRANT, 1064, Server)                                                            \
    X(SRV_CAM_VIEW_GRANTED, 1065, Invitations)                                                     \
    X(SRV_PUBCAM_INVITE, 1066, Server)                                                             \
    X(SRV_PUBCAM_INVITATION, 1067, Invitations)                                                    \
    X(SRV_CHAT_INVITE, 1070, Server)                                                               \
    X(SRV_CHAT_INVITATION, 1071, Invitations)                                                      \
    X(SRV_FILE_INVITE, 1080, Server)                                                               \
    X(SRV_FILE_INVITATION, 1081, Invitations)                                                      \
    /* The server's own administration. */                                                         \
    X(SRV_RELOAD, 1500, Server)                                                                    \
    X(SRV_BOOT_USER, 1501, Server)

enum ServerCommand : int
{
#define KIV_SERVER_COMMAND_NAME(name, number, reader) name = number,
    KIV_SERVER_COMMANDS(KIV_SERVER_COMMAND_NAME)
#undef KIV_SERVER_COMMAND_NAME
};

enum class ServerReader
{
    Unknown, // not a command of the main server's sessions
    Server,
    Session,
    Rooms,
    Messages,
    Invitations,
};

constexpr ServerReader ServerCommandReader(int command)
{
    switch (command) {
#define KIV_SERVER_COMMAND_READER(name, number, reader)                                            \
    case number:                                                                                   \
        return ServerReader::reader;
        KIV_SERVER_COMMANDS(KIV_SERVER_COMMAND_READER)
#undef KIV_SERVER_COMMAND_READER
    default:
        return ServerReader::Unknown;
    }
}

// The commands the main server sends: the only ones a client's server session takes.
constexpr bool IsClientCommand(int command)
{
    const ServerReader reader = ServerCommandReader(command);
    return reader != ServerReader::Unknown && reader != ServerReader::Server;
}

// The room link: a second connection to the main server's address and port, told apart by
// its first command (ROOM_JOIN). X(name, number, direction): Service for what the room
// service sends, Client for what a member's room window sends. The same numbers mean other
// things on the main server's sessions; the ROOM_ names keep them apart.
#define KIV_ROOM_COMMANDS(X)                                                                       \
    X(ROOM_HELLO, 1000, Service)        /* parameters not read */                                  \
    X(ROOM_JOIN, 1021, Client)          /* room, own name, rating, gender, cam status */           \
    X(ROOM_JOINED, 1022, Service)       /* RoomState: user list, "{pr}", RoomEntry */              \
    X(ROOM_SAY, 1024, Client)           /* name, name, text, FontSpec, "", FontSpec */             \
    X(ROOM_TEXT, 1025, Service)         /* ROOM_SAY's parameter text as it was sent */             \
    X(ROOM_USER_ENTERED, 1027, Service) /* one UserEntry */                                        \
    X(ROOM_USER_LEFT, 1028, Service)    /* the user name, bare */                                  \
    X(ROOM_SOUND_SEND, 1029, Client)    /* own name, sound index */                                \
    X(ROOM_SOUND, 1030, Service)        /* sender, sound index */                                  \
    X(ROOM_WARN, 1032, Client)          /* owner, target */                                        \
    X(ROOM_BOOT, 1033, Client)          /* room, target */                                         \
    X(ROOM_WARNING, 1036, Service)      /* sender, target */

enum class RoomDirection
{
    Service,
    Client,
};

enum RoomCommand : int
{
#define KIV_ROOM_COMMAND_NAME(name, number, direction) name = number,
    KIV_ROOM_COMMANDS(KIV_ROOM_COMMAND_NAME)
#undef KIV_ROOM_COMMAND_NAME
};

// The commands the room service sends: the only ones a room window takes.
constexpr bool IsRoomServiceCommand(int command)
{
    switch (command) {
#define KIV_ROOM_SERVICE_COMMAND(name, number, direction)                                          \
    case number:                                                                                   \
        return RoomDirection::direction == RoomDirection::Service;
        KIV_ROOM_COMMANDS(KIV_ROOM_SERVICE_COMMAND)
#undef KIV_ROOM_SERVICE_COMMAND
    default:
        return false;
    }
}

// The peer link vocabulary: every direct connection between two members carries these. The
// first command on a connection the listener accepted picks the window that takes it.
enum PeerCommand : int
{
    PEER_HELLO = 3000,
    PEER_CHAT_OPEN = 3001, // first command; own user name, bare
    PEER_CHAT_ACCEPTED = 3002,
    PEER_TEXT = 3003,
    PEER_SOUND = 3004,
    PEER_TYPING = 3005,
    PEER_FILE_REQUEST = 3010, // first command
    PEER_FILE_SIZE = 3011,    // bare
    PEER_FILE_READY = 3012,
    PEER_FILE_RECEIVED = 3013,
    PEER_FILE_REFUSED = 3014,
    PEER_CAM_INVITE = 3050,
    PEER_VOICE_INVITE = 3051,
    PEER_CAM_DECLINED = 3052,
    PEER_VOICE_DECLINED = 3053,
    PEER_VOICE_OUT = 3098, // first command
    PEER_VOICE_IN = 3099,  // first command
    PEER_VOICE_UNABLE = 3103,
    PEER_VOICE_OUT_OK = 3105,
    PEER_VOICE_IN_OK = 3107,
};
