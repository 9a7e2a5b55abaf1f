/*
 * Opens addresses and paths and starts a volume control through Shell. When that fails, a warning
 * box through Prompts shows what to open by hand. Each function returns false without a box when
 * no shell is given, and shows nothing when no prompts are given.
 */
#include "platform/Prompts.h"
#include "platform/Shell.h"

#include <QFileInfo>
#include <QUrl>

namespace {

const QString CannotOpenCaption = QStringLiteral("Cannot Open");

void tell(Prompts* prompts, QWidget* parent, const QString& text)
{
    if (prompts)
        prompts->message(parent, CannotOpenCaption, text, Prompts::Icon::Warning,
                         Prompts::Buttons::Ok);
}

} // namespace

QString CannotOpenUrlText(const QString& url)
{
    const QUrl parsed(url);
    // For mailto links the box shows only the path part: the address without its scheme.
    if (parsed.scheme() == u"mailto") {
        // The address alone is what a member types into a mail program.
        return QStringLiteral("KIV Messenger could not start a mail program for this "
                              "address:\n\n%1\n\nYou can write to it from your own mail program.")
            .arg(parsed.path());
    }
    // Every other scheme, and a text with no scheme, gets the browser wording with the text as
    // given.
    return QStringLiteral("KIV Messenger could not open this address, as the desktop has no "
                          "program for it:\n\n%1\n\nYou can copy it into your web browser.")
        .arg(url);
}

QString CannotOpenPathText(const QString& path, bool folder)
{
    return folder ? QStringLiteral("KIV Messenger could not open this folder, as the desktop has "
                                   "no program for it:\n\n%1\n\nYou can open it with your file "
                                   "manager.")
                        .arg(path)
                  : QStringLiteral("KIV Messenger could not open this file, as the desktop has "
                                   "no program for it:\n\n%1\n\nYou can open it from your file "
                                   "manager.")
                        .arg(path);
}

bool OpenUrlOrTell(Shell* shell, Prompts* prompts, QWidget* parent, const QString& url)
{
    // A missing shell returns false before any box, unlike a shell that fails.
    if (!shell)
        return false;
    if (shell->openUrl(url))
        return true;
    tell(prompts, parent, CannotOpenUrlText(url));
    return false;
}

bool OpenPathOrTell(Shell* shell, Prompts* prompts, QWidget* parent, const QString& path)
{
    if (!shell)
        return false;
    if (shell->openPath(path))
        return true;
    // isDir looks at the disk, so a path that does not exist gets the file wording.
    tell(prompts, parent, CannotOpenPathText(path, QFileInfo(path).isDir()));
    return false;
}

QString NoVolumeControlText(VolumeDevices devices)
{
    return QStringLiteral("KIV Messenger could not start a volume control: neither "
                          "\"pavucontrol\" nor \"pavucontrol-qt\" is installed.\n\nInstall one "
                          "of them, or set the %1 volume in your desktop's sound settings.")
        .arg(devices == VolumeDevices::Microphone ? QStringLiteral("microphone")
                                                  : QStringLiteral("speaker"));
}

bool StartVolumeControl(Shell* shell, Prompts* prompts, QWidget* parent, VolumeDevices devices)
{
    if (!shell)
        return false;
    // pavucontrol's pages: 3 the output devices, 4 the input devices.
    const QString page = devices == VolumeDevices::Microphone ? QStringLiteral("--tab=4")
                                                              : QStringLiteral("--tab=3");
    // pavucontrol-qt is tried, without a page, only when pavucontrol does not start.
    if (shell->startProgram(QStringLiteral("pavucontrol"), {page}) ||
        shell->startProgram(QStringLiteral("pavucontrol-qt"), {}))
        return true;
    // The box appears only when neither program started; its text names the kind of device.
    if (prompts)
        prompts->message(parent, QStringLiteral("Volume Control"), NoVolumeControlText(devices),
                         Prompts::Icon::Warning, Prompts::Buttons::Ok);
    return false;
}
