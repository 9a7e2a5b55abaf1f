#pragma once

#include <QByteArray>
#include <QString>

class Prompts;
class QWidget;

// Asks for a file name through the prompts and writes `bytes` into that file whole, or not at
// all. A name typed without an extension gets ".txt"; the dialog asked about the name as
// typed, so an existing file of the longer name is replaced only when the member agrees. A
// file that cannot be written is said in a box. False when nothing was written.
//   SaveTextThroughPrompts(*ctx.prompts, this, "Save Log", filesDir, "Text Files (*.txt)", bytes);
bool SaveTextThroughPrompts(Prompts& prompts, QWidget* parent, const QString& caption,
                            const QString& folder, const QString& filter, const QByteArray& bytes);

// For a name that got its extension after the save dialog asked about it: true when no file
// of that name exists, or when the member agrees to replace it.
bool MayReplace(Prompts& prompts, QWidget* parent, const QString& caption, const QString& file);
