// kivnet: the test network's servers on 127.0.0.1, for trying the messenger locally and for
// tests that run it as a separate program.
#include "testnet/KivNet.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

#include <sys/resource.h>

int main(int argc, char* argv[])
{
    // Two descriptors a member (its session and a room link), for as many as the system lets.
    rlimit files{};
    // Raises the soft limit on open files to the hard limit. A failure of either call is ignored,
    // and the server runs with the limit it had.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kivnet"));

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("The KIV test network on 127.0.0.1."));
    cli.addHelpOption();
    const QCommandLineOption portOpt(QStringLiteral("port"),
                                     QStringLiteral("Main server port (0: a free one)."),
                                     QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption camPortOpt(QStringLiteral("cam-port"),
                                        QStringLiteral("Cam server port (0: a free one)."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption accountsOpt(QStringLiteral("accounts"),
                                         QStringLiteral("Accounts file (see README.md)."),
                                         QStringLiteral("FILE"));
    const QCommandLineOption buildOpt(QStringLiteral("build"),
                                      QStringLiteral("Latest client build announced."),
                                      QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption updateOpt(QStringLiteral("update"),
                                       QStringLiteral("Update address announced."),
                                       QStringLiteral("URL"));
    const QCommandLineOption demoOpt(QStringLiteral("demo"),
                                     QStringLiteral("Add the demo accounts and rooms."));
    const QCommandLineOption roomOpt(
        QStringLiteral("room"),
        QStringLiteral("A room of the network: its name, a rating 0 to 2 and a greeting "
                       "(may be given again)."),
        QStringLiteral("NAME[:RATING[:GREETING]]"));
    cli.addOptions({portOpt, camPortOpt, accountsOpt, buildOpt, updateOpt, demoOpt, roomOpt});
    cli.process(app);

    // Each argument error ends the program with status 2 after one line on stderr.
    auto fail = [](const QString& text) {
        std::fprintf(stderr, "kivnet: %s\n", qPrintable(text));
        return 2;
    };
    bool ok = false;
    // toUInt refuses a sign or non-digits, so negative ports fail here along with values past
    // 65535. ok is reused for every parse that follows.
    const uint port = cli.value(portOpt).toUInt(&ok);
    if (!ok || port > 65535)
        return fail(QStringLiteral("--port needs a number from 0 to 65535"));
    const uint camPort = cli.value(camPortOpt).toUInt(&ok);
    if (!ok || camPort > 65535)
        return fail(QStringLiteral("--cam-port needs a number from 0 to 65535"));
    const int build = cli.value(buildOpt).toInt(&ok);
    if (!ok)
        return fail(QStringLiteral("--build needs a number"));

    KivNet net;
    net.setLatestBuild(build);
    net.setUpdateAddress(cli.value(updateOpt));
    // Demo content goes in before the rooms named on the command line, and the accounts file loads
    // after both.
    if (cli.isSet(demoOpt))
        net.addDemo();
    for (const QString& room : cli.values(roomOpt)) {
        // "Lounge:1:Be kind" gives name "Lounge", rating "1" and greeting "Be kind". The greeting
        // takes everything from the third field on, so "a:2:x:y" keeps "x:y". A missing rating, as
        // in "Lounge" or "Lounge::Hi", counts as 0.
        const QString name = room.section(u':', 0, 0);
        const QString rating = room.section(u':', 1, 1);
        // ok is read only when a rating is given, so the value left in it by the --build parse
        // does not matter.
        const int value = rating.isEmpty() ? 0 : rating.toInt(&ok);
        if (name.isEmpty() || (!rating.isEmpty() && (!ok || value < 0 || value > 2)))
            return fail(QStringLiteral("--room needs a name and a rating from 0 to 2: ") + room);
        net.addRoom(name, value, room.section(u':', 2));
    }
    if (cli.isSet(accountsOpt)) {
        QString error;
        if (!net.loadAccounts(cli.value(accountsOpt), &error))
            return fail(error);
    }
    // The range checks above keep both quint16 casts lossless.
    if (!net.start(quint16(port), quint16(camPort)))
        return fail(QStringLiteral("cannot listen on 127.0.0.1:%1 and :%2").arg(port).arg(camPort));

    std::printf("kivnet: main server 127.0.0.1:%u\n", unsigned(net.port()));
    // The room service listens on the main server's port, so both lines print the same number.
    std::printf("kivnet: room service 127.0.0.1:%u\n", unsigned(net.port()));
    std::printf("kivnet: cam server 127.0.0.1:%u\n", unsigned(net.camPort()));
    std::fflush(stdout);
    return app.exec();
}
