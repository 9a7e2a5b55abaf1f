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

// Replaces the tree's nodes with the model's in one pass: redraw off for the whole rebuild,
// bold roots, children in the model's order, the roots' expanded state kept when the model
// says so (else collapsed), and no node selected afterwards.
void FillTree(QTreeWidget* tree, const TreeModel& model, const TreeIconFunction& icon);
