#pragma once

#include "core/TreeImages.h"
#include "platform/TextHash.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <unordered_map>

// The server's listings and the four contact trees built from them (Online, Cams, Chat,
// Friends), as plain data: a tree widget is filled from a TreeModel in one pass.

// One user of an OnlineListing: fields "{u}"-separated, each entry ended by "{ue}".
struct UserEntry
{
    QString name;
    int rating = 0;    // TRating: 0 "(G)", 1 "(R)", 2 "(A)"
    int gender = 0;    // TGender: 0 couple, 1 female, 2 male
    int camStatus = 0; // TCamStatus: 0 off, 1 public cam on, 2 by request only
    QString text;      // the fields joined by "{u}" as received
};

// One room of a RoomListing: fields "{rm}"-separated, each entry ended by "{re}". Fewer than
// six fields: name, rating, kind, user count. Six or more: name, rating, kind, owner,
// greeting, user count.
struct RoomEntry
{
    QString name;
    int rating = 0;
    int kind = 0;      // 0 a room of the network, anything else a room made by a user
    QString userCount; // any text, shown unchanged
    QString owner;     // long form only
    QString greeting;  // long form only, with the text escapes undone
};

enum class EntryStatus
{
    Ok,
    Skipped,  // an online entry without a name
    Malformed // too few fields, a number that is not one, an empty piece
};

// Entries in listing order. A malformed entry stops the reading: complete is false and the
// entries before it are kept.
struct OnlineParse
{
    QList<UserEntry> users;
    bool complete = true;
};

struct RoomParse
{
    QList<RoomEntry> rooms;
    bool complete = true;
};

EntryStatus ParseUserEntry(QStringView entry, UserEntry* user);
EntryStatus ParseRoomEntry(QStringView entry, RoomEntry* room);
OnlineParse ParseOnlineListing(const QString& listing);
RoomParse ParseRoomListing(const QString& listing);

// The users whose cam is on (status above 0), each entry's text followed by "{ue}", in order.
QString CamListingOf(const QList<UserEntry>& users);

// The user picture 0..8: the G row (rating 0 and any rating outside 0..2), then R, then A;
// couple, female, male within a row. A gender outside 0..2 is listed as male and drawn so.
int UserImageIndex(int rating, int gender);
int RoomImageIndex(int rating);
int CamImageIndex(int rating, int gender, int camStatus);

struct TreeNode
{
    QString caption;
    int image = TreeImage::None;
    QString name; // the user or room the node stands for
};

struct TreeRoot
{
    QString caption;
    int image = TreeImage::None;
    QList<TreeNode> children; // sorted as a person reads them
};

struct TreeModel
{
    QList<TreeRoot> roots;
    // True after a full rebuild: each root keeps the expanded state it had. False after a
    // reset or a rebuild that a malformed entry stopped: the roots start collapsed.
    bool keepExpanded = true;

    // True when a node, roots included, has exactly that caption; its picture into *image.
    bool findCaption(const QString& text, int* image = nullptr) const;
};

// The trees as a reset leaves them: "(0)" captions, picture 0, collapsed.
TreeModel ClearedUserTree();
TreeModel ClearedRoomTree();
TreeModel ClearedFriendTree();

// Online or cam tree from users already read. A cam tree draws request-only cams with
// picture 19. complete false leaves the roots as a reset made them, the users read so far
// under them.
TreeModel BuildUserTree(const QList<UserEntry>& users, bool complete, bool camTree);
// The online tree and the cam tree (the users whose cam status is above 0) of a listing read
// whole, sorted once for both.
struct UserTrees
{
    TreeModel online;
    TreeModel cams;
};
UserTrees BuildUserTrees(const QList<UserEntry>& users);
TreeModel BuildRoomTree(const QList<RoomEntry>& rooms, bool complete);
// The friends in reading order (as SortNodes orders them) and each one's place among their
// distinct names. A refresh changes who is online and seldom who is a friend, so the order is
// made again only when the friends or the locale change.
struct FriendOrder
{
    QStringList names;       // as given
    QStringList sorted;      // in reading order
    QList<qsizetype> places; // of each sorted name, in slotOf
    std::unordered_map<QString, qsizetype, TextHasher, TextEqual> slotOf;
    quint64 generation = 0; // of the sort keys it was made with; 0 for none
};
// Brings *order up to date with friendNames.
void OrderFriends(const QStringList& friendNames, FriendOrder* order);

// Friends found in the online tree (exact, case-sensitive caption) go under "Online (" with
// that node's picture; the others under "Offline (" without one.
TreeModel BuildFriendTree(const QStringList& friendNames, const TreeModel& onlineTree);
TreeModel BuildFriendTree(const FriendOrder& friends, const TreeModel& onlineTree);
// Number of children of the friend tree's root whose caption holds "Online".
int OnlineFriendCount(const TreeModel& friendTree);

// The room a caption of the room tree names: the text before the first "(", trimmed; empty
// when the caption has no "(".
QString RoomNameOfCaption(const QString& caption);

// Children order: case-insensitive collation of the default locale (English under the C
// locale); captions equal but for case keep a fixed order.
void SortNodes(QList<TreeNode>& nodes);

// The current contents of the four trees and their rebuilds as the server's listings arrive.
// The main window applies each model when treeRebuilt names its tree.
class ContactTrees : public QObject
{
    Q_OBJECT
public:
    enum Tree
    {
        OnlineTree,
        CamTree,
        RoomTree,
        FriendTree
    };
    Q_ENUM(Tree)

    using LogFunction = std::function<void(const QString&)>;
    using FriendSource = std::function<QStringList()>;

    ContactTrees(FriendSource friendNames, LogFunction log, QObject* parent = nullptr);

    // The two parameters of SRV_LISTS; an empty one leaves its trees as they are.
    void LoadLists(const QString& onlineListing, const QString& roomListing);
    // Rebuilds the online tree, then the cam tree and the friend tree; a malformed entry
    // logs "Online Listing: " with the listing and rebuilds neither.
    void LoadOnlineList(const QString& listing);
    // A malformed entry logs "Cam Listing: " with the cam listing.
    void LoadCamList(const QString& camListing);
    // A malformed entry logs "Room Listing".
    void LoadRoomList(const QString& listing);
    // Also after a friend was added or removed; emits onlineFriendsChanged when the number of
    // online friends differs from the tree's previous one.
    void RebuildFriendTree();
    void ClearLists();

    // True when a node of the cam tree, roots included, has exactly that caption.
    bool HasCam(const QString& user) const;
    const TreeModel& Model(Tree tree) const { return m_models[tree]; }

signals:
    void treeRebuilt(ContactTrees::Tree tree);
    // The friend sound: the number of online friends changed.
    void onlineFriendsChanged(int count);

private:
    void Set(Tree tree, TreeModel model);
    void Log(const QString& text) const;

    FriendSource m_friendNames;
    LogFunction m_log;
    TreeModel m_models[4];
    FriendOrder m_friendOrder;
};
