#pragma once

#include <QString>

// How the updater reaches a running messenger: through the messenger's single-instance channel,
// found by its lock name and window title.
namespace MessengerLink {

inline constexpr char InstanceName[] = "kivcli.exe";
inline constexpr char WindowTitle[] = "KIV Messenger";
// Names the folder of that channel; unset means the user's runtime folder.
inline constexpr char RuntimeDirVariable[] = "KIV_RUNTIME_DIR";

enum class CloseResult
{
    NotRunning, // no messenger holds the lock: it counts as closed
    Asked,      // the request was delivered
    Failed,     // a messenger runs but did not take the request
};

QString runtimeDir();

// Sends "close" to the running messenger. Does not wait for it to end.
CloseResult askToClose(const QString& runtimeDir);

} // namespace MessengerLink
