#pragma once

// A PulseAudio server of the test's own, in a folder of its own, with a null sink and a null
// source and whatever modules the test adds; this process speaks to it only. A test that kills
// its server, or needs devices the shared one lacks, runs one in a binary of its own: Qt
// speaks to one server for the life of the process.

#include "fakes/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

class OwnPulseServer
{
public:
    // Each of `modules` is a module name with its arguments, loaded after the null devices.
    explicit OwnPulseServer(QStringList modules = {}) : m_modules(std::move(modules)) {}

    // False when no server could be started; `why` says what failed.
    bool start(QString& why)
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (program.isEmpty() || !m_dir.isValid()) {
            why = QStringLiteral("pulseaudio is not installed");
            return false;
        }
        const QString dir = m_dir.path();
        const QString socket = dir + QStringLiteral("/native");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"HOME", "XDG_RUNTIME_DIR"})
            env.insert(QString::fromLatin1(name), dir);
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), dir + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("PULSE_STATE_PATH"), dir + QStringLiteral("/state"));
        QStringList arguments{QStringLiteral("--daemonize=no"),
                              QStringLiteral("--exit-idle-time=-1"),
                              QStringLiteral("-n"),
                              QStringLiteral("--use-pid-file=no"),
                              QStringLiteral("--system=no"),
                              QStringLiteral("--realtime=no"),
                              QStringLiteral("--high-priority=no"),
                              QStringLiteral("--log-target=file:") + dir + QStringLiteral("/log"),
                              QStringLiteral("--load=module-null-sink"),
                              QStringLiteral("--load=module-null-source")};
        for (const QString& module : m_modules)
            arguments << QStringLiteral("--load=") + module;
        arguments << QStringLiteral("--load=module-native-protocol-unix socket=") + socket +
                         QStringLiteral(" auth-anonymous=1");
        m_server.setProcessEnvironment(env);
        m_server.setProgram(program);
        m_server.setArguments(arguments);
        m_server.start();
        if (!m_server.waitForStarted(5000)) {
            why = m_server.errorString();
            return false;
        }
        if (!kivWaitFor([&] { return QFileInfo::exists(socket); }, 10000)) {
            why = QStringLiteral("the server made no socket");
            return false;
        }
        qputenv("PULSE_SERVER", ("unix:" + socket).toLocal8Bit());
        qputenv("PULSE_COOKIE", QFile::encodeName(dir + QStringLiteral("/cookie")));
        return true;
    }

    void kill()
    {
        m_server.kill();
        m_server.waitForFinished(5000);
    }

    ~OwnPulseServer() { kill(); }

private:
    QStringList m_modules;
    QTemporaryDir m_dir;
    QProcess m_server;
};
