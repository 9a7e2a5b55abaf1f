// kivupdater: downloads the installer named on the command line and installs it.
#include "ui/platform/KnownPictures.h"
#include "ui/platform/PromptsWidgets.h"
#include "ui/platform/ShellDesktop.h"
#include "ui/updater/Upmain.h"
#include "updater/MessengerLink.h"
#include "updater/PublisherKeys.h"
#include "updater/UpdatesFolder.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QStandardPaths>
#include <QStringList>
#include <exception>

int main(int argc, char** argv)
{
    // The arguments come from the server's greeting: Qt is given none of them, so that one
    // such as "-stylesheet=<file>" is ignored like any other argument that is no address.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setOrganizationName(QStringLiteral("Halvane"));
    QApplication::setApplicationName(QStringLiteral("KIV Updater"));
    QApplication::setApplicationDisplayName(QStringLiteral("KIV Updater"));
    QApplication::setWindowIcon(
        QPixmap::fromImage(BuiltInPicture(QStringLiteral(":/kiv/kiv.argb"))));

    try {
        ShellDesktop shell;
        PromptsWidgets prompts;
        UpdaterSetup setup;
        setup.shell = &shell;
        setup.prompts = &prompts;
        setup.programDir = QApplication::applicationDirPath();
        setup.fallbackDir = QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                                .filePath(QString::fromLatin1(UpdatesFolder::Name));
        setup.runtimeDir = MessengerLink::runtimeDir();
        setup.publisherKeys = PublisherKeys::configured(setup.programDir);
        if (setup.publisherKeys.isEmpty())
            qWarning("kivupdater: no publisher key is configured; every installer is refused");
        setup.arguments = arguments;

        TupdMain updMain(setup);
        updMain.show();
        return app.exec();
    } catch (const std::exception& error) {
        QMessageBox::critical(nullptr, QStringLiteral("KIV Updater"),
                              QString::fromLocal8Bit(error.what()));
        return 1;
    }
}
