/*
 * Helpers shared by the tree tests: TreeMember writes the server a member logs on to and opens its
 * main window, and free functions read captions and picture indices out of QTreeWidgets. Lookups
 * that miss a root or child give an empty list or nullptr instead of failing.
 */
#include "TreesSupport.h"

#include "core/RegDataUnit.h"
#include "ui/main/MainTrees.h"

#include <QTreeWidget>

void TreeMember::storeServer(quint16 port)
{
    // TReg over this member's context writes to this member's settings alone.
    TReg reg(ctx);
    reg.WriteString("Server", "IP", "127.0.0.1");
    reg.WriteString("Server", "Port", QString::number(port));
    // The peer listener starts at the first listing: a free port, so members never collide.
    reg.WriteString("Server", "ListenPort", "0");
}

RecordingMain& TreeMember::open()
{
    window = std::make_unique<RecordingMain>(ctx);
    // The listen address is set before show(), which starts the connect.
    window->Listener().SetListenAddress(NetAddress::LocalHost());
    window->show();
    return *window;
}

QStringList rootCaptions(const QTreeWidget* tree)
{
    QStringList captions;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        captions << tree->topLevelItem(i)->text(0);
    return captions;
}

QStringList childCaptions(const QTreeWidget* tree, int root)
{
    QStringList captions;
    const QTreeWidgetItem* item = tree->topLevelItem(root);
    // An out-of-range root gives a null item, and the loop then yields an empty list.
    for (int i = 0; item && i < item->childCount(); ++i)
        captions << item->child(i)->text(0);
    return captions;
}

int imageOf(const QTreeWidgetItem* item)
{
    // -100 for a missing item never equals a picture index a tree holds, -1 included.
    return item ? item->data(0, TreeImageRole).toInt() : -100;
}

QTreeWidgetItem* childNamed(const QTreeWidget* tree, int root, const QString& caption)
{
    const QTreeWidgetItem* item = tree->topLevelItem(root);
    for (int i = 0; item && i < item->childCount(); ++i) {
        if (item->child(i)->text(0) == caption)
            return item->child(i);
    }
    return nullptr;
}

// False for an empty list; a match is a substring anywhere in a line.
bool anyLineContains(const QStringList& lines, const QString& part)
{
    for (const QString& line : lines) {
        if (line.contains(part))
            return true;
    }
    return false;
}
