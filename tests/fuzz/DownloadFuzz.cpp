// The updater's download against a server that answers anything: the input is the whole
// response, after which the server closes. Checked: the download ends, once, as a document
// or a failure; the file is never larger than the ceiling nor than the length the response
// announced; a failure leaves no file.
#include "FuzzLink.h"

#include "updater/Download.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

namespace {

constexpr qint64 Ceiling = 16 * 1024;
// A response the client cannot finish (a chunk longer than it says) fails after this.
constexpr int IdleMs = 1000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzApp();
    static QTemporaryDir dir;
    FUZZ_CHECK(dir.isValid());
    const QByteArray response = FuzzBytes(data, size);
    const QString folder = QDir(dir.path()).filePath(QStringLiteral("Updates"));
    FUZZ_CHECK(QDir().mkpath(folder));

    qint64 announced = -2;
    int ends = 0, failures = 0;
    QString file;
    {
        UpdateDownload download;
        download.setFolder(folder);
        download.setCeiling(Ceiling);
        download.setIdleTimeout(IdleMs);
        QObject::connect(&download, &UpdateDownload::headerEnd,
                         [&](qint64 length) { announced = length; });
        QObject::connect(&download, &UpdateDownload::docEnd, [&](const QString& name) {
            ++ends;
            file = name;
        });
        QObject::connect(&download, &UpdateDownload::failed, [&](const QString&) { ++failures; });
        QString reason;
        FUZZ_CHECK(download.start(
            QUrl(QStringLiteral("http://127.0.0.1:%1/kivsetup.exe").arg(FuzzFar::ListenPort())),
            &reason));
        FuzzFar far;
        FUZZ_CHECK(far.Accept());
        FuzzSpin([&] { return far.Received().contains("\r\n\r\n"); });
        far.Send(response);
        far.EndSending();
        // The server is done: the client sees the close, whatever it made of the answer. A
        // client that asks again after an empty answer is turned away at once.
        FuzzSpin([&] {
            FuzzFar::DropPending();
            return ends + failures > 0;
        });
    }
    FuzzSettle();
    FuzzFar::DropPending();

    FUZZ_CHECK(ends + failures == 1);
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    if (failures) {
        FUZZ_CHECK(left.isEmpty());
    } else {
        FUZZ_CHECK(left.size() == 1 && QDir(folder).filePath(left[0]) == file);
        const qint64 got = QFileInfo(file).size();
        FUZZ_CHECK(got <= Ceiling);
        // A compressed document, which the reply unpacks, is announced with no length.
        FUZZ_CHECK(announced < 0 || got <= announced);
    }
    QDir(folder).removeRecursively();
    return 0;
}
