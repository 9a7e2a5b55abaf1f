#pragma once

#include <QString>
#include <QStringList>

class Prompts;
class QWidget;

// Opening documents and starting programs, as the desktop does it.
class Shell
{
public:
    virtual ~Shell() = default;
    // A web page, a mail link, a file or a folder, in the program the desktop picks.
    virtual bool openUrl(const QString& url) = 0;
    virtual bool openPath(const QString& path) = 0;
    // Starts a program directly with its arguments; never through a shell.
    virtual bool startProgram(const QString& program, const QStringList& arguments) = 0;
};

// A web page or a mail link opened in the desktop's program for it. When the desktop cannot
// open it, a message box over `parent` says so and shows the address, so that the member can
// open it by hand. True when it was opened; nothing happens without a shell.
bool OpenUrlOrTell(Shell* shell, Prompts* prompts, QWidget* parent, const QString& url);
// The same for a file or a folder, the box showing its path.
bool OpenPathOrTell(Shell* shell, Prompts* prompts, QWidget* parent, const QString& path);
// The boxes' texts.
QString CannotOpenUrlText(const QString& url);
QString CannotOpenPathText(const QString& path, bool folder);

// The desktop's volume control, on the recording or the playback devices: "pavucontrol" on the
// page of those devices, else "pavucontrol-qt". When neither starts, a box over `parent` says
// so. True when one started.
enum class VolumeDevices
{
    Microphone,
    Speakers
};
bool StartVolumeControl(Shell* shell, Prompts* prompts, QWidget* parent, VolumeDevices devices);
QString NoVolumeControlText(VolumeDevices devices);
