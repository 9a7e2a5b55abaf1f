#pragma once

#include <QFile>
#include <QString>

#include <memory>

// Creates a new file `prefix` + a unique part + `extension` in `folder` in one step: a file
// of that name that already exists is never opened, so no other program's file is taken
// over. The open file (write only), or null with the reason in *error.
//   auto file = CreateUniqueFile(camsDir + owner, "cam", ".jpg", &error);
std::unique_ptr<QFile> CreateUniqueFile(const QString& folder, const QString& prefix,
                                        const QString& extension, QString* error = nullptr);

// Whether a cam owner's name may be used as one folder level under the Cams folder: not
// empty, not "." or "..", and without "/", "\", ":" or control characters.
bool CamOwnerFolderAllowed(const QString& name);
