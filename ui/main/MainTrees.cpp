// The four contact trees of the main window: the friends and blocked lists, the tree models
// fed by the server's listings, the widgets filled from them, and the double-clicks.

#include "ui/main/MainTrees.h"

#include "core/ParserModule.h"
#include "ui/main/Main.h"

#include <QScopeGuard>
#include <QTreeWidget>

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

void FillTree(QTreeWidget* tree, const TreeModel& model, const TreeIconFunction& icon)
{
    // One repaint for the whole rebuild, whatever happens on the way.
    tree->setUpdatesEnabled(false);
    const auto redrawOn = qScopeGuard([tree] { tree->setUpdatesEnabled(true); });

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
        for (const TreeNode& node : root.children) {
            auto* child = new QTreeWidgetItem(QStringList(node.caption));
            child->setData(0, TreeNameRole, node.name);
            SetImage(child, node.image, icon);
            children << child;
        }
        item->addChildren(children);
        roots << item;
    }
    tree->addTopLevelItems(roots);
    for (qsizetype i = 0; i < roots.size(); ++i)
        roots[i]->setExpanded(model.keepExpanded && i < expanded.size() && expanded[i]);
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

    connect(OnTree, &QTreeWidget::itemDoubleClicked, this, [this] { OnTreeDblClick(); });
    connect(CamTree, &QTreeWidget::itemDoubleClicked, this, [this] { CamTreeDblClick(); });
    connect(RoomTree, &QTreeWidget::itemDoubleClicked, this, [this] { RoomTreeDblClick(); });
}

QTreeWidget* TfrmMain::TreeWidget(ContactTrees::Tree tree) const
{
    switch (tree) {
    case ContactTrees::OnlineTree:
        return OnTree;
    case ContactTrees::CamTree:
        return CamTree;
    case ContactTrees::RoomTree:
        return RoomTree;
    case ContactTrees::FriendTree:
        return FriendTree;
    }
    return nullptr;
}

void TfrmMain::ApplyTree(ContactTrees::Tree tree)
{
    FillTree(TreeWidget(tree), m_trees->Model(tree), [this](int index) { return TreeIcon(index); });
}

void TfrmMain::ShowDesignTrees()
{
    const auto icon = [this](int index) { return TreeIcon(index); };
    const TreeModel users = DesignTree(
        ClearedUserTree(), {TreeImage::CouplesRoot, TreeImage::FemaleRoot, TreeImage::MaleRoot});
    FillTree(OnTree, users, icon);
    FillTree(CamTree, users, icon);
    FillTree(RoomTree, DesignTree(ClearedRoomTree(), {TreeImage::RoomRoot, TreeImage::RoomRoot}),
             icon);
    FillTree(FriendTree, DesignTree(ClearedFriendTree(), {TreeImage::None, TreeImage::None}), icon);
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
    if (const QTreeWidgetItem* node = SelectedChild(OnTree))
        OpenPMWindow(node->text(0));
}

void TfrmMain::CamTreeDblClick()
{
    const QTreeWidgetItem* node = SelectedChild(CamTree);
    if (!node)
        return;
    if (node->data(0, TreeImageRole).toInt() == TreeImage::CamByRequest)
        RequestCamView(node->text(0));
    else
        ViewPublicCam(node->text(0));
}

void TfrmMain::RoomTreeDblClick()
{
    const QTreeWidgetItem* node = SelectedChild(RoomTree);
    if (!node)
        return;
    // A caption without "(" names no room, and neither does one that opens with it.
    const QString room = RoomNameOfCaption(node->text(0));
    if (!room.isEmpty())
        JoinRoom(room);
}
