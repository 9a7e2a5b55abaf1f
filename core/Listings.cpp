#include "core/Listings.h"

#include "core/ParserModule.h"
#include "platform/TextHash.h"

#include <QCollator>
#include <QLocale>
#include <QVarLengthArray>

#include <algorithm>
#include <climits>
#include <exception>
#include <numeric>
#include <optional>
#include <unordered_map>
#include <vector>

namespace {

const QString UserMark = QStringLiteral("{u}");
const QString UserEnd = QStringLiteral("{ue}");
const QString RoomMark = QStringLiteral("{rm}");
const QString RoomEnd = QStringLiteral("{re}");

// Each marker counts as a line break and the text is split into lines: breaks are CR, LF, CR LF
// or the marker (a CR directly before a break is part of it); empty pieces between breaks
// stay, a final break adds none, a NUL ends the text. `pieces` is a QList or, for the few
// fields of one entry, a QVarLengthArray that needs no allocation. The result is true when
// the pieces joined by the marker give the text back: every break was the marker alone, and
// neither a final break nor a NUL was dropped.
template <typename List> bool SplitInto(QStringView text, QStringView marker, List* pieces)
{
    const qsizetype n = text.size();
    const auto markerAt = [&](qsizetype i) {
        return i < n && text[i] == marker[0] && text.sliced(i).startsWith(marker);
    };
    bool rejoins = true;
    qsizetype start = 0;
    qsizetype i = 0;
    const char16_t* const chars = text.utf16();
    const char16_t first = marker[0].unicode();
    while (i < n && chars[i] != u'\0') {
        // Most characters start no break: passed over with two comparisons.
        if (chars[i] > u'\r' && chars[i] != first) {
            ++i;
            continue;
        }
        qsizetype breakLength = 0;
        if (text[i] == u'\r')
            breakLength = 1 + ((i + 1 < n && text[i + 1] == u'\n') ? 1
                               : markerAt(i + 1)                   ? marker.size()
                                                                   : 0);
        else if (text[i] == u'\n')
            breakLength = 1;
        else if (markerAt(i))
            breakLength = marker.size();
        if (breakLength == 0) {
            ++i;
            continue;
        }
        rejoins = rejoins && text[i] != u'\r' && text[i] != u'\n';
        pieces->append(text.sliced(start, i - start));
        i += breakLength;
        start = i;
    }
    if (i > start)
        pieces->append(text.sliced(start, i - start));
    return rejoins && i == n && (start < n || n == 0);
}

QList<QStringView> SplitOn(QStringView text, QStringView marker)
{
    QList<QStringView> pieces;
    SplitInto(text, marker, &pieces);
    return pieces;
}

// The fields of one entry: a handful.
using Fields = QVarLengthArray<QStringView, 8>;

// A decimal integer with an optional sign and nothing else.
bool ReadInt(QStringView text, int* value)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        return false;
    qint64 v = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
        if (v > qint64(INT_MAX) + 1)
            return false;
    }
    v = negative ? -v : v;
    if (v < INT_MIN || v > INT_MAX)
        return false;
    *value = int(v);
    return true;
}

QString Joined(const Fields& pieces, QStringView separator)
{
    qsizetype size = 0;
    for (const QStringView piece : pieces)
        size += piece.size() + separator.size();
    QString out;
    out.reserve(size);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            out += separator;
        out += pieces[i];
    }
    return out;
}

QString Counted(const QString& prefix, qsizetype count)
{
    return prefix + QString::number(count) + u')';
}

const QString CouplesPrefix = QStringLiteral("Couples (");
const QString FemalePrefix = QStringLiteral("Female (");
const QString MalePrefix = QStringLiteral("Male (");
const QString KivRoomsPrefix = QStringLiteral("KIV Rooms (");
const QString UserRoomsPrefix = QStringLiteral("User Rooms (");
const QString OfflinePrefix = QStringLiteral("Offline (");
const QString OnlinePrefix = QStringLiteral("Online (");

// Roots as a reset or a stopped rebuild leaves them: "(0)", picture 0, collapsed.
TreeModel ClearedTree(std::initializer_list<QString> prefixes)
{
    TreeModel model;
    model.keepExpanded = false;
    for (const QString& prefix : prefixes)
        model.roots.append(TreeRoot{Counted(prefix, 0), 0, {}});
    return model;
}

// Captions with counts and root pictures after a full rebuild; the children are in order.
void Finish(TreeModel& model, const QList<QString>& prefixes, const QList<int>& images,
            bool complete)
{
    if (complete) {
        for (qsizetype i = 0; i < model.roots.size(); ++i) {
            TreeRoot& root = model.roots[i];
            root.caption = Counted(prefixes[i], root.children.size());
            root.image = images[i];
        }
    }
    model.keepExpanded = complete;
}

// The collation sort keys of captions, made once per caption and kept while the locale stays:
// a refresh lists mostly the names of the one before, and making a key costs far more than
// comparing two. Opening a collator costs more than sorting a root's children, so it is made
// once per locale too.
class SortKeys
{
public:
    // The keys of the default locale (English under the C locale).
    static SortKeys& Current()
    {
        static SortKeys keys;
        QLocale locale;
        if (locale.language() == QLocale::C)
            locale = QLocale(QLocale::English, QLocale::UnitedStates);
        const QString name = locale.bcp47Name();
        if (keys.m_locale.isNull() || name != keys.m_locale) {
            keys.m_collator = QCollator(locale);
            keys.m_collator.setCaseSensitivity(Qt::CaseInsensitive);
            keys.m_locale = name;
            keys.m_keys.clear();
            ++keys.m_generation;
        }
        return keys;
    }

    // Counts the locales the keys were made for: an order made under another one is stale.
    quint64 Generation() const { return m_generation; }

    // A copy (shared, cheap): a full table is cleared.
    QCollatorSortKey Key(const QString& caption)
    {
        const auto it = m_keys.find(caption);
        if (it != m_keys.end())
            return it->second;
        // Bounded: names that left long ago make room.
        if (m_keys.size() >= MaxKeys)
            m_keys.clear();
        return m_keys.emplace(caption, m_collator.sortKey(caption)).first->second;
    }

private:
    static constexpr qsizetype MaxKeys = 8192;

    QCollator m_collator;
    QString m_locale;
    quint64 m_generation = 0;
    std::unordered_map<QString, QCollatorSortKey, TextHasher, TextEqual> m_keys;
};

// Positions 0..n-1 in reading order of their captions: case-insensitive collation, then the
// caption itself, then the position (so equal captions keep their order).
template <typename CaptionOf> QList<qsizetype> ReadingOrder(qsizetype n, CaptionOf captionOf)
{
    QList<qsizetype> order(n);
    std::iota(order.begin(), order.end(), qsizetype(0));
    if (n < 2)
        return order;
    SortKeys& sortKeys = SortKeys::Current();
    QList<QCollatorSortKey> keys;
    keys.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        keys.append(sortKeys.Key(captionOf(i)));
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const int c = keys[a].compare(keys[b]);
        if (c != 0)
            return c < 0;
        const int d = QString::compare(captionOf(a), captionOf(b));
        if (d != 0)
            return d < 0;
        return a < b;
    });
    return order;
}

int UserRoot(const UserEntry& user)
{
    return (user.gender == 0 || user.gender == 1) ? user.gender : 2;
}

// For each gender's root in turn: `begin(root, count)`, then `each(root, user)` for its users
// in reading order.
template <typename Begin, typename Each>
void ForUsersInOrder(const QList<UserEntry>& users, Begin begin, Each each)
{
    QList<qsizetype> byRoot[3];
    for (QList<qsizetype>& members : byRoot)
        members.reserve(users.size());
    for (qsizetype i = 0; i < users.size(); ++i)
        byRoot[UserRoot(users[i])].append(i);
    for (int r = 0; r < 3; ++r) {
        const QList<qsizetype>& members = byRoot[r];
        const QList<qsizetype> order = ReadingOrder(
            members.size(), [&](qsizetype i) -> const QString& { return users[members[i]].name; });
        begin(r, order.size());
        for (const qsizetype i : order)
            each(r, users[members[i]]);
    }
}

void FinishUserTree(TreeModel& model, bool complete)
{
    Finish(model, {CouplesPrefix, FemalePrefix, MalePrefix},
           {TreeImage::CouplesRoot, TreeImage::FemaleRoot, TreeImage::MaleRoot}, complete);
}

} // namespace

EntryStatus ParseUserEntry(QStringView entry, UserEntry* user)
{
    Fields fields;
    const bool rejoins = SplitInto(entry, UserMark, &fields);
    if (fields.isEmpty())
        return EntryStatus::Malformed;
    if (fields[0].isEmpty())
        return EntryStatus::Skipped;
    UserEntry u;
    if (fields.size() < 4 || !ReadInt(fields[1], &u.rating) || !ReadInt(fields[2], &u.gender) ||
        !ReadInt(fields[3], &u.camStatus))
        return EntryStatus::Malformed;
    u.name = fields[0].toString();
    // As a rule the entry as received is the fields joined.
    u.text = rejoins ? entry.toString() : Joined(fields, UserMark);
    *user = std::move(u);
    return EntryStatus::Ok;
}

EntryStatus ParseRoomEntry(QStringView entry, RoomEntry* room)
{
    Fields fields;
    SplitInto(entry, RoomMark, &fields);
    RoomEntry r;
    if (fields.size() < 4 || !ReadInt(fields[1], &r.rating) || !ReadInt(fields[2], &r.kind))
        return EntryStatus::Malformed;
    r.name = fields[0].toString();
    if (fields.size() < 6) {
        r.userCount = fields[3].toString();
    } else {
        r.owner = fields[3].toString();
        r.greeting = TPar::UnescapeFreeText(fields[4].toString());
        r.userCount = fields[5].toString();
    }
    *room = std::move(r);
    return EntryStatus::Ok;
}

OnlineParse ParseOnlineListing(const QString& listing)
{
    OnlineParse result;
    const QList<QStringView> entries = SplitOn(listing, UserEnd);
    result.users.reserve(entries.size());
    for (const QStringView entry : entries) {
        UserEntry user;
        const EntryStatus status = ParseUserEntry(entry, &user);
        if (status == EntryStatus::Malformed) {
            result.complete = false;
            break;
        }
        if (status == EntryStatus::Ok)
            result.users.append(std::move(user));
    }
    return result;
}

RoomParse ParseRoomListing(const QString& listing)
{
    RoomParse result;
    const QList<QStringView> entries = SplitOn(listing, RoomEnd);
    result.rooms.reserve(entries.size());
    for (const QStringView entry : entries) {
        RoomEntry room;
        if (ParseRoomEntry(entry, &room) != EntryStatus::Ok) {
            result.complete = false;
            break;
        }
        result.rooms.append(std::move(room));
    }
    return result;
}

QString CamListingOf(const QList<UserEntry>& users)
{
    QString listing;
    for (const UserEntry& user : users) {
        if (user.camStatus > 0)
            listing += user.text + UserEnd;
    }
    return listing;
}

int UserImageIndex(int rating, int gender)
{
    const int column = (gender == 0 || gender == 1) ? gender : 2;
    const int row = (rating == 1 || rating == 2) ? rating : 0;
    return row * 3 + column;
}

int RoomImageIndex(int rating)
{
    switch (rating) {
    case 0:
        return TreeImage::RoomG;
    case 1:
        return TreeImage::RoomR;
    default:
        return TreeImage::RoomOther;
    }
}

int CamImageIndex(int rating, int gender, int camStatus)
{
    return camStatus == 2 ? TreeImage::CamByRequest : UserImageIndex(rating, gender);
}

bool TreeModel::findCaption(const QString& text, int* image) const
{
    for (const TreeRoot& root : roots) {
        if (root.caption == text) {
            if (image)
                *image = root.image;
            return true;
        }
        for (const TreeNode& node : root.children) {
            if (node.caption == text) {
                if (image)
                    *image = node.image;
                return true;
            }
        }
    }
    return false;
}

TreeModel ClearedUserTree()
{
    return ClearedTree({CouplesPrefix, FemalePrefix, MalePrefix});
}

TreeModel ClearedRoomTree()
{
    return ClearedTree({KivRoomsPrefix, UserRoomsPrefix});
}

TreeModel ClearedFriendTree()
{
    return ClearedTree({OfflinePrefix, OnlinePrefix});
}

TreeModel BuildUserTree(const QList<UserEntry>& users, bool complete, bool camTree)
{
    TreeModel model = ClearedUserTree();
    ForUsersInOrder(
        users, [&](int r, qsizetype count) { model.roots[r].children.reserve(count); },
        [&](int r, const UserEntry& u) {
            const int image = camTree ? CamImageIndex(u.rating, u.gender, u.camStatus)
                                      : UserImageIndex(u.rating, u.gender);
            model.roots[r].children.append(TreeNode{u.name, image, u.name});
        });
    FinishUserTree(model, complete);
    return model;
}

UserTrees BuildUserTrees(const QList<UserEntry>& users)
{
    // The cam tree's users are some of the online tree's, in the same order: one sort for both.
    UserTrees trees{ClearedUserTree(), ClearedUserTree()};
    ForUsersInOrder(
        users, [&](int r, qsizetype count) { trees.online.roots[r].children.reserve(count); },
        [&](int r, const UserEntry& u) {
            trees.online.roots[r].children.append(
                TreeNode{u.name, UserImageIndex(u.rating, u.gender), u.name});
            if (u.camStatus > 0)
                trees.cams.roots[r].children.append(
                    TreeNode{u.name, CamImageIndex(u.rating, u.gender, u.camStatus), u.name});
        });
    FinishUserTree(trees.online, true);
    FinishUserTree(trees.cams, true);
    return trees;
}

TreeModel BuildRoomTree(const QList<RoomEntry>& rooms, bool complete)
{
    TreeModel model = ClearedRoomTree();
    QList<TreeNode> byKind[2];
    for (const RoomEntry& room : rooms) {
        const QString caption = room.name + QStringLiteral(" (") + room.userCount + u')';
        byKind[room.kind != 0 ? 1 : 0].append(
            TreeNode{caption, RoomImageIndex(room.rating), room.name});
    }
    for (int r = 0; r < 2; ++r) {
        SortNodes(byKind[r]);
        model.roots[r].children = std::move(byKind[r]);
    }
    Finish(model, {KivRoomsPrefix, UserRoomsPrefix}, {TreeImage::RoomRoot, TreeImage::RoomRoot},
           complete);
    return model;
}

void OrderFriends(const QStringList& friendNames, FriendOrder* order)
{
    SortKeys& keys = SortKeys::Current();
    if (order->generation == keys.Generation() && order->names == friendNames)
        return;
    FriendOrder made;
    made.names = friendNames;
    made.generation = keys.Generation();
    const QList<qsizetype> reading = ReadingOrder(
        friendNames.size(), [&](qsizetype i) -> const QString& { return friendNames[i]; });
    made.sorted.reserve(reading.size());
    made.places.reserve(reading.size());
    made.slotOf.reserve(size_t(reading.size()));
    for (const qsizetype i : reading) {
        const QString& name = friendNames[i];
        made.sorted.append(name);
        made.places.append(
            made.slotOf.try_emplace(name, qsizetype(made.slotOf.size())).first->second);
    }
    *order = std::move(made);
}

TreeModel BuildFriendTree(const FriendOrder& friends, const TreeModel& onlineTree)
{
    // The first node of that caption in tree order, roots included, gives the picture.
    std::vector<std::optional<int>> online(friends.slotOf.size());
    size_t left = online.size();
    const auto note = [&](const QString& caption, int image) {
        const auto it = friends.slotOf.find(caption);
        if (it == friends.slotOf.end() || online[size_t(it->second)])
            return;
        online[size_t(it->second)] = image;
        --left;
    };
    for (const TreeRoot& root : onlineTree.roots) {
        note(root.caption, root.image);
        for (const TreeNode& node : root.children) {
            if (left == 0)
                break;
            note(node.caption, node.image);
        }
    }
    // Each root's friends keep the reading order of all of them.
    TreeModel model = ClearedFriendTree();
    for (qsizetype i = 0; i < friends.sorted.size(); ++i) {
        const QString& name = friends.sorted[i];
        const std::optional<int>& image = online[size_t(friends.places[i])];
        if (image)
            model.roots[1].children.append(TreeNode{name, *image, name});
        else
            model.roots[0].children.append(TreeNode{name, TreeImage::None, name});
    }
    Finish(model, {OfflinePrefix, OnlinePrefix}, {TreeImage::None, TreeImage::None}, true);
    return model;
}

TreeModel BuildFriendTree(const QStringList& friendNames, const TreeModel& onlineTree)
{
    FriendOrder order;
    OrderFriends(friendNames, &order);
    return BuildFriendTree(order, onlineTree);
}

int OnlineFriendCount(const TreeModel& friendTree)
{
    for (const TreeRoot& root : friendTree.roots) {
        if (root.caption.contains(QLatin1String("Online")))
            return int(root.children.size());
    }
    return 0;
}

QString RoomNameOfCaption(const QString& caption)
{
    const qsizetype open = caption.indexOf(u'(');
    return open < 0 ? QString() : caption.left(open).trimmed();
}

void SortNodes(QList<TreeNode>& nodes)
{
    if (nodes.size() < 2)
        return;
    const QList<qsizetype> order =
        ReadingOrder(nodes.size(), [&](qsizetype i) -> const QString& { return nodes[i].caption; });
    QList<TreeNode> sorted;
    sorted.reserve(nodes.size());
    for (const qsizetype i : order)
        sorted.append(std::move(nodes[i]));
    nodes = std::move(sorted);
}

// ---------------------------------------------------------------------------------------------

ContactTrees::ContactTrees(FriendSource friendNames, LogFunction log, QObject* parent)
    : QObject(parent), m_friendNames(std::move(friendNames)), m_log(std::move(log))
{
    m_models[OnlineTree] = ClearedUserTree();
    m_models[CamTree] = ClearedUserTree();
    m_models[RoomTree] = ClearedRoomTree();
    m_models[FriendTree] = ClearedFriendTree();
}

void ContactTrees::Log(const QString& text) const
{
    if (m_log)
        m_log(text);
}

void ContactTrees::Set(Tree tree, TreeModel model)
{
    m_models[tree] = std::move(model);
    emit treeRebuilt(tree);
}

void ContactTrees::LoadLists(const QString& onlineListing, const QString& roomListing)
{
    if (!onlineListing.isEmpty())
        LoadOnlineList(onlineListing);
    if (!roomListing.isEmpty())
        LoadRoomList(roomListing);
}

void ContactTrees::LoadOnlineList(const QString& listing)
{
    const OnlineParse parsed = ParseOnlineListing(listing);
    if (!parsed.complete) {
        Set(OnlineTree, BuildUserTree(parsed.users, false, false));
        Log(QStringLiteral("Online Listing: ") + listing);
        return;
    }
    // The cam listing is made of entries just read whole, so it reads whole again: the cam
    // tree comes from the same entries, and from the same sort.
    UserTrees trees = BuildUserTrees(parsed.users);
    Set(OnlineTree, std::move(trees.online));
    Set(CamTree, std::move(trees.cams));
    RebuildFriendTree();
}

void ContactTrees::LoadCamList(const QString& camListing)
{
    const OnlineParse parsed = ParseOnlineListing(camListing);
    Set(CamTree, BuildUserTree(parsed.users, parsed.complete, true));
    if (!parsed.complete)
        Log(QStringLiteral("Cam Listing: ") + camListing);
}

void ContactTrees::LoadRoomList(const QString& listing)
{
    const RoomParse parsed = ParseRoomListing(listing);
    Set(RoomTree, BuildRoomTree(parsed.rooms, parsed.complete));
    if (!parsed.complete)
        Log(QStringLiteral("Room Listing"));
}

void ContactTrees::RebuildFriendTree()
{
    try {
        const int previous = OnlineFriendCount(m_models[FriendTree]);
        OrderFriends(m_friendNames ? m_friendNames() : QStringList(), &m_friendOrder);
        Set(FriendTree, BuildFriendTree(m_friendOrder, m_models[OnlineTree]));
        const int now = OnlineFriendCount(m_models[FriendTree]);
        if (now != previous)
            emit onlineFriendsChanged(now);
    } catch (const std::exception&) {
        Log(QStringLiteral("Friend Listing"));
    }
}

void ContactTrees::ClearLists()
{
    Set(OnlineTree, ClearedUserTree());
    Set(CamTree, ClearedUserTree());
    Set(RoomTree, ClearedRoomTree());
    Set(FriendTree, ClearedFriendTree());
}

bool ContactTrees::HasCam(const QString& user) const
{
    return m_models[CamTree].findCaption(user);
}
