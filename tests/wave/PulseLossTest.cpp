// The sound server goes away while recording: the member's next step (releasing Talk,
// pressing it again, hanging up) must not touch what Qt freed with the stream. This test
// starts a PulseAudio server of its own, in a folder of its own, so that it can kill it.

#include "fakes/TestMain.h"
#include "media/WavRecorder.h"
#include "platform/media/WaveAudio.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class OwnPulseServer
{
public:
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
        m_server.setProcessEnvironment(env);
        m_server.setProgram(program);
        m_server.setArguments(
            {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
             QStringLiteral("-n"), QStringLiteral("--use-pid-file=no"),
             QStringLiteral("--system=no"), QStringLiteral("--realtime=no"),
             QStringLiteral("--high-priority=no"),
             QStringLiteral("--log-target=file:") + dir + QStringLiteral("/log"),
             QStringLiteral("--load=module-null-sink"), QStringLiteral("--load=module-null-source"),
             QStringLiteral("--load=module-native-protocol-unix socket=") + socket +
                 QStringLiteral(" auth-anonymous=1")});
        m_server.start();
        if (!m_server.waitForStarted(5000)) {
            why = m_server.errorString();
            return false;
        }
        if (!kivWaitFor([&] { return QFileInfo::exists(socket); }, 10000)) {
            why = QStringLiteral("the server made no socket");
            return false;
        }
        // This process speaks to this server only.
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
    QTemporaryDir m_dir;
    QProcess m_server;
};

} // namespace

TEST(PulseLoss, RecorderStopsAndResetsAfterTheServerDied)
{
    OwnPulseServer server;
    QString why;
    if (!server.start(why)) {
        if (qEnvironmentVariableIntValue("KIV_TEST_PULSE") == 1)
            FAIL() << why.toStdString();
        GTEST_SKIP() << why.toStdString();
    }
    const std::unique_ptr<WaveAudio> system = CreateWaveAudio();
    ASSERT_GT(system->inDeviceCount(), 0);
    TWavRecorder rec(*system);
    rec.SetAutoStart(false);
    rec.SetAudioBitsPerSample(8);
    rec.SetAudioChannels(1);
    rec.SetSamplesPerBuffer(1024);
    rec.SetAudioFrequency(6400);
    int samples = 0;
    QObject::connect(&rec, &TWavRecorder::OnSample, [&] { ++samples; });
    rec.Reset();
    rec.Start();
    ASSERT_TRUE(kivWaitFor([&] { return samples >= 2; }, 15000));

    server.kill();
    // Qt learns of the loss, and drops the stream, from its event loop.
    kivWaitFor([] { return false; }, 2000);
    rec.Stop();
    rec.Reset();
    rec.Start();
    rec.Stop();
}
