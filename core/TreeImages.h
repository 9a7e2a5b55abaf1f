#pragma once

// Pictures of the tree image list: the trees' and the status bar's, then those of the main
// window's commands. The asset generator draws one picture for each index.
namespace TreeImage {
constexpr int Count = 48;

// Users 0..8 (UserImageIndex), the roots and the rooms.
constexpr int RoomRoot = 9;
constexpr int CouplesRoot = 10;
constexpr int FemaleRoot = 11;
constexpr int MaleRoot = 12;
constexpr int RoomG = 13;
constexpr int RoomR = 14;
constexpr int RoomOther = 15;
constexpr int StatusOnline = 18; // the status bar's picture while logged on
constexpr int CamByRequest = 19;
constexpr int StatusOffline = 38; // and while the server connection is down
constexpr int None = -1;

// The commands'.
constexpr int Message = 16;
constexpr int About = 17;
constexpr int Camera = 20;
constexpr int Chat = 21;
constexpr int Profile = 22;
constexpr int AddFriend = 23;
constexpr int RemoveFriend = 24;
constexpr int Find = 25;
constexpr int InviteToCam = 26;
constexpr int SendFile = 27;
constexpr int Block = 28;
constexpr int Unblock = 29;
constexpr int Exit = 30;
constexpr int Preferences = 31;
constexpr int LogonInfo = 32;
constexpr int EditProfile = 33;
constexpr int ProfileImage = 34;
constexpr int Help = 35;
constexpr int WebSite = 36;
constexpr int AudioWizard = 37;
constexpr int CamWizard = 39;
constexpr int ShowWindow = 40;
constexpr int CreateRoom = 41;
constexpr int Mail = 42;
constexpr int AcceptAll = 43;
constexpr int AcceptFriends = 44;
constexpr int AcceptNone = 45;
constexpr int PublicCam = 46;
constexpr int PrivateCam = 47;
} // namespace TreeImage
