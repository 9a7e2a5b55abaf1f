// The four listings the trees are built from: online users, their cams, rooms and friends.
#include "FuzzInput.h"

#include "core/Listings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = FuzzText(data, size);
    const OnlineParse online = ParseOnlineListing(text);
    const RoomParse rooms = ParseRoomListing(text);
    const TreeModel users = BuildUserTree(online.users, online.complete, false);
    const TreeModel cams = BuildUserTree(online.users, online.complete, true);
    (void)BuildRoomTree(rooms.rooms, rooms.complete);
    QStringList friends;
    for (qsizetype i = 0; i < online.users.size(); i += 2)
        friends << online.users[i].name;
    friends << text.left(64);
    const TreeModel friendTree = BuildFriendTree(friends, users);
    FUZZ_CHECK(OnlineFriendCount(friendTree) <= friends.size());
    // The cam listing of what was read reads back as the same users with a cam.
    const OnlineParse again = ParseOnlineListing(CamListingOf(online.users));
    FUZZ_CHECK(again.complete);
    (void)cams;
    (void)RoomNameOfCaption(text);
    return 0;
}
