#pragma once

#include "core/Listings.h"

#include <QIcon>
#include <Qt>
#include <functional>

class QTreeWidget;

// Item data of the contact trees beside the caption.
constexpr int TreeNameRole = Qt::UserRole;      // the user or room a child stands for
constexpr int TreeImageRole = Qt::UserRole + 1; // index into the tree image list, -1 none

using TreeIconFunction = std::function<QIcon(int)>;

// Makes the tree show the model: bold roots, children in the model's order, the roots'
// expanded state kept when the model says so (else collapsed), and no node selected
// afterwards. `shown`, when given, is the model the tree shows now and becomes `model`: nodes
// in both stay, only the others are taken out or put in, and a tree whose model did not
// change is left as it is but for the selection. Redraw is off while anything changes.
void FillTree(QTreeWidget* tree, const TreeModel& model, const TreeIconFunction& icon,
              TreeModel* shown = nullptr);
