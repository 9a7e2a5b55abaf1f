// The four contact trees of the main window: the friends and blocked lists, the tree models
// fed by the server's listings, the widgets filled from them, and the double-clicks.

#include "ui/main/MainTrees.h"

#include "core/ParserModule.h"
#include "platform/TextHash.h"
#include "ui/main/Main.h"

#include <QHash>
#include <QTreeWidget>

#include <algorithm>

namespace {

void SetImage(QTreeWidgetItem* item, int image, const TreeIconFunction& icon)
{
    item->setData(0, TreeImageRole, image);
    if (image >= 0 && icon)
        item->setIcon(0, icon(image));
}

// The selected node when it is a child; a root or no selection gives nullptr.
const QTreeWidgetItem* SelectedChild(const QTreeWidget* tree)
{
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    if (selected.isEmpty() || !selected.first()->parent())
        return nullptr;
    return selected.first();
}

// The roots as the form is designed: "(0)" captions with the roots' own pictures.
TreeModel DesignTree(TreeModel model, std::initializer_list<int> images)
{
    qsizetype i = 0;
    for (const int image : images)
        model.roots[i++].image = image;
    return model;
}

} // namespace

namespace {

// Redraw off while the items change, whatever happens on the way. Back on, only the items'
// area is drawn again: the frame, the header and the page under the tree show nothing new,
// and the scroll bars draw themselves when their range moves. (Turning updates on the usual
// way repaints the tree with all its parts and what lies under it.)
class RedrawOff
{
public:
    explicit RedrawOff(QTreeWidget* tree) : m_tree(tree), m_own(tree->updatesEnabled())
    {
        if (!m_own)
            return; // off already, and turned on by whoever turned it off
        m_tree->setAttribute(Qt::WA_UpdatesDisabled, true);
        m_tree->viewport()->setAttribute(Qt::WA_UpdatesDisabled, true);
    }
    ~RedrawOff()
    {
        if (!m_own)
            return;
        m_tree->viewport()->setAttribute(Qt::WA_UpdatesDisabled, false);
        m_tree->setAttribute(Qt::WA_UpdatesDisabled, false);
        m_tree->viewport()->update();
    }
    RedrawOff(const RedrawOff&) = delete;
    RedrawOff& operator=(const RedrawOff&) = delete;

private:
    QTreeWidget* m_tree;
    bool m_own;
};

QTreeWidgetItem* MakeChild(const TreeNode& node, const TreeIconFunction& icon)
{
    auto* child = new QTreeWidgetItem(QStringList(node.caption));
    child->setData(0, TreeNameRole, node.name);
    SetImage(child, node.image, icon);
    return child;
}

bool SameNode(const TreeNode& a, const TreeNode& b)
{
    return a.image == b.image && a.caption == b.caption && a.name == b.name;
}

struct NodeKey
{
    const TreeNode* node;
    friend bool operator==(const NodeKey& a, const NodeKey& b)
    {
        return SameNode(*a.node, *b.node);
    }
};

size_t qHash(const NodeKey& key, size_t seed = 0)
{
    return qHashMulti(seed, TextHash(key.node->caption), key.node->image);
}

// Turns the children of `item`, which show `shown`, into those of `wanted`: what is in both
// stays, the rest is taken out or put in. The common head and tail are skipped first; a
// refresh mostly adds or drops a few users.
void ApplyChildren(QTreeWidgetItem* item, const QList<TreeNode>& shown,
                   const QList<TreeNode>& wanted, const TreeIconFunction& icon)
{
    qsizetype head = 0;
    const qsizetype common = std::min(shown.size(), wanted.size());
    while (head < common && SameNode(shown[head], wanted[head]))
        ++head;
    qsizetype tail = 0;
    while (tail < common - head &&
           SameNode(shown[shown.size() - 1 - tail], wanted[wanted.size() - 1 - tail]))
        ++tail;
    const qsizetype oldEnd = shown.size() - tail;
    const qsizetype newEnd = wanted.size() - tail;
    if (head == oldEnd && head == newEnd)
        return;

    // The wanted nodes not placed yet, counted, so an old node is kept only while a wanted
    // one like it is still to come.
    QHash<NodeKey, int> pending;
    pending.reserve(newEnd - head);
    for (qsizetype j = head; j < newEnd; ++j)
        ++pending[NodeKey{&wanted[j]}];
    qsizetype i = head;  // in `shown`
    qsizetype j = head;  // in `wanted`
    qsizetype at = head; // the item row that shown[i] has now
    QList<QTreeWidgetItem*> inserts;
    const auto flushInserts = [&] {
        if (inserts.isEmpty())
            return;
        item->insertChildren(int(at), inserts);
        at += inserts.size();
        inserts.clear();
    };
    while (i < oldEnd || j < newEnd) {
        if (i < oldEnd && j < newEnd && SameNode(shown[i], wanted[j])) {
            flushInserts();
            --pending[NodeKey{&wanted[j]}];
            ++i, ++j, ++at;
            continue;
        }
        if (i < oldEnd) {
            const auto it = pending.find(NodeKey{&shown[i]});
            if (it == pending.end() || *it == 0) {
                flushInserts();
                delete item->takeChild(int(at));
                ++i;
                continue;
            }
        }
        // wanted[j] comes before what is shown at `at`.
        --pending[NodeKey{&wanted[j]}];
        inserts << MakeChild(wanted[j], icon);
        ++j;
    }
    flushInserts();
}

void RebuildTree(QTreeWidget* tree, const TreeModel& model, const TreeIconFunction& icon)
{
    QList<bool> expanded;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        expanded << tree->topLevelItem(i)->isExpanded();
    tree->clear();

    QFont bold = tree->font();
    bold.setBold(true);
    QList<QTreeWidgetItem*> roots;
    roots.reserve(model.roots.size());
    for (const TreeRoot& root : model.roots) {
        auto* item = new QTreeWidgetItem(QStringList(root.caption));
        item->setFont(0, bold);
        SetImage(item, root.image, icon);
        QList<QTreeWidgetItem*> children;
        children.reserve(root.children.size());
        for (const TreeNode& node : root.children)
            children << MakeChild(node, icon);
        item->addChildren(children);
        roots << item;
    }
    tree->addTopLevelItems(roots);
    for (qsizetype i = 0; i < roots.size(); ++i)
        roots[i]->setExpanded(model.keepExpanded && i < expanded.size() && expanded[i]);
}

bool SameRoots(const TreeModel& a, const TreeModel& b)
{
    if (a.roots.size() != b.roots.size())
        return false;
    for (qsizetype i = 0; i < a.roots.size(); ++i) {
        if (a.roots[i].caption != b.roots[i].caption || a.roots[i].image != b.roots[i].image)
            return false;
    }
    return true;
}

bool SameChildren(const TreeModel& a, const TreeModel& b)
{
    for (qsizetype i = 0; i < a.roots.size(); ++i) {
        const QList<TreeNode>& x = a.roots[i].children;
        const QList<TreeNode>& y = b.roots[i].children;
        if (x.size() != y.size() || !std::equal(x.begin(), x.end(), y.begin(), SameNode))
            return false;
    }
    return true;
}

// Whether the tree still holds what `shown` says, as far as counts tell: anything that
// changed the items behind FillTree's back makes the next fill a full rebuild.
bool ShowsModel(const QTreeWidget* tree, const TreeModel& shown)
{
    if (tree->topLevelItemCount() != shown.roots.size())
        return false;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->childCount() != shown.roots[i].children.size())
            return false;
    }
    return true;
}

} // namespace

void FillTree(QTreeWidget* tree, const TreeModel& model, const TreeIconFunction& icon,
              TreeModel* shown)
{
    const bool known =
        shown && ShowsModel(tree, *shown) && shown->roots.size() == model.roots.size();
    // A rebuild that keeps nothing starts collapsed; a tree already so may stay as it is.
    bool collapse = !model.keepExpanded;
    if (collapse && known) {
        collapse = false;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            collapse = collapse || tree->topLevelItem(i)->isExpanded();
    }
    const bool same = known && !collapse && SameRoots(*shown, model) && SameChildren(*shown, model);
    if (!same) {
        const RedrawOff redrawOff(tree);
        if (!known) {
            RebuildTree(tree, model, icon);
        } else {
            for (int i = 0; i < tree->topLevelItemCount(); ++i) {
                QTreeWidgetItem* root = tree->topLevelItem(i);
                const TreeRoot& want = model.roots[i];
                if (root->text(0) != want.caption)
                    root->setText(0, want.caption);
                if (shown->roots[i].image != want.image) {
                    root->setIcon(0, QIcon());
                    SetImage(root, want.image, icon);
                }
                ApplyChildren(root, shown->roots[i].children, want.children, icon);
                if (!model.keepExpanded)
                    root->setExpanded(false);
            }
        }
    }
    if (shown)
        *shown = model;
    // The selection never survives a refresh, changed or not.
    tree->clearSelection();
    tree->setCurrentItem(nullptr);
}

QIcon TfrmMain::TreeIcon(int index) const
{
    return index >= 0 && index < m_treeIcons.size() ? m_treeIcons[index] : QIcon();
}

void TfrmMain::MakeContactTrees()
{
    const auto log = [this](const QString& text) { LogError(text); };
    m_dataMod = std::make_unique<TDataMod>(FDataDir, log);
    m_trees = std::make_unique<ContactTrees>([this] { return m_dataMod->FriendNames(); }, log);
    connect(m_trees.get(), &ContactTrees::treeRebuilt, this,
            [this](ContactTrees::Tree tree) { ApplyTree(tree); });
    connect(m_trees.get(), &ContactTrees::onlineFriendsChanged, this,
            [this] { PlayFriendSound(); });
}

void TfrmMain::ApplyTree(ContactTrees::Tree tree)
{
    // The lists are made first, as every use of them is; a tree not made yet is filled when
    // it is.
    Lists();
    m_wantedTrees[tree] = m_trees->Model(tree);
    if (QTreeWidget* widget = m_lists.trees[tree])
        FillTree(
            widget, m_wantedTrees[tree], [this](int index) { return TreeIcon(index); },
            &m_shownTrees[tree]);
}

void TfrmMain::ShowDesignTrees()
{
    const TreeModel users = DesignTree(
        ClearedUserTree(), {TreeImage::CouplesRoot, TreeImage::FemaleRoot, TreeImage::MaleRoot});
    m_wantedTrees[ContactTrees::OnlineTree] = users;
    m_wantedTrees[ContactTrees::CamTree] = users;
    m_wantedTrees[ContactTrees::RoomTree] =
        DesignTree(ClearedRoomTree(), {TreeImage::RoomRoot, TreeImage::RoomRoot});
    m_wantedTrees[ContactTrees::FriendTree] =
        DesignTree(ClearedFriendTree(), {TreeImage::None, TreeImage::None});
    const auto icon = [this](int index) { return TreeIcon(index); };
    for (int i = 0; i < 4; ++i) {
        if (QTreeWidget* widget = m_lists.trees[i])
            FillTree(widget, m_wantedTrees[i], icon, &m_shownTrees[i]);
    }
}

void TfrmMain::PlayFriendSound()
{
    TPar(m_ctx).PlayEventSound(esFriend);
}

void TfrmMain::LoadLists(const QString& online, const QString& rooms)
{
    m_trees->LoadLists(online, rooms);
}

void TfrmMain::ClearLists()
{
    m_trees->ClearLists();
}

void TfrmMain::RebuildFriendTree()
{
    m_trees->RebuildFriendTree();
}

bool TfrmMain::HasCam(const QString& user) const
{
    return m_trees->HasCam(user);
}

void TfrmMain::OnTreeDblClick()
{
    if (const QTreeWidgetItem* node = SelectedChild(OnTree()))
        OpenPMWindow(node->text(0));
}

void TfrmMain::CamTreeDblClick()
{
    const QTreeWidgetItem* node = SelectedChild(CamTree());
    if (!node)
        return;
    if (node->data(0, TreeImageRole).toInt() == TreeImage::CamByRequest)
        RequestCamView(node->text(0));
    else
        ViewPublicCam(node->text(0));
}

void TfrmMain::RoomTreeDblClick()
{
    const QTreeWidgetItem* node = SelectedChild(RoomTree());
    if (!node)
        return;
    // A caption without "(" names no room, and neither does one that opens with it.
    const QString room = RoomNameOfCaption(node->text(0));
    if (!room.isEmpty())
        JoinRoom(room);
}

void TfrmMain::FriendTreeDblClick()
{
    // Online or not: the window shows the partner offline when a message cannot reach them.
    if (const QTreeWidgetItem* node = SelectedChild(FriendTree()))
        OpenPMWindow(node->text(0));
}
