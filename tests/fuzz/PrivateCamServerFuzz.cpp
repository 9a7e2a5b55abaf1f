// The private cam server's state machine, from viewers on real loopback connections: the
// input, cut at each "\0\0", is what up to three connections send, one after the other, while
// the cam broadcasts at every turn of the event loop (paused at every third). The member
// invited bob from any address and carol from another one. Checked: every connection is
// greeted first; only bob is granted (2101), on one connection at a time; carol is never let
// in; a broadcast reaches exactly the granted connections that read what they were sent, and
// nothing of the cam reaches a connection before its grant; no more connections wait
// ungranted than the server's bound.
#include "FuzzLink.h"

#include "media/CamFrame.h"
#include "media/PrivateCamServer.h"

namespace {

class Host : public PrivateCamServerHost
{
public:
    void SetStatus(const QString&) override {}
    void AddLogLine(const QString&) override {}
    void LogError(const QString&) override {}
    void ErrorBeep() override {}
    void CamServerClosed() override {}
};

constexpr int Never = 3600000;

// What a connection was sent, frame by frame; a picture's bytes follow its frame.
struct Seen
{
    bool greeted = false;
    int grants = 0;
    bool camBeforeGrant = false;
};

Seen Read(const QByteArray& bytes, const QByteArray& picture)
{
    Seen seen;
    qsizetype at = 0;
    bool first = true;
    while (at < bytes.size()) {
        const qsizetype end = bytes.indexOf("\r\n", at);
        if (end < 0)
            break;
        const QByteArray line = bytes.mid(at, end + 2 - at);
        at = end + 2;
        const int code = CamCommandOf(QString::fromLatin1(line.trimmed()));
        if (first)
            seen.greeted = line == BuildCamFrame(CAM_HELLO);
        first = false;
        if (code == CAM_VIEW_GRANTED)
            ++seen.grants;
        if (code == CAM_VIEW_IMAGE || code == CAM_VIEW_PAUSED || code == CAM_VIEW_SKIPPED)
            seen.camBeforeGrant = seen.camBeforeGrant || seen.grants == 0;
        if (code == CAM_VIEW_IMAGE) {
            FUZZ_CHECK(line == BuildCamFrame(CAM_VIEW_IMAGE, QString::number(picture.size())));
            FUZZ_CHECK(bytes.mid(at, picture.size()) == picture.left(bytes.size() - at));
            at += picture.size();
        }
    }
    return seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzApp();
    Host host;
    PrivateCamServer server(host, Never, Never);
    server.SetListenAddress(NetAddress::LocalHost());
    FUZZ_CHECK(server.StartCamServer(QStringLiteral("0")));
    server.AllowViewer(QStringLiteral("bob"));
    server.AllowViewer(QStringLiteral("carol"), NetAddress(QStringLiteral("10.0.0.9")));
    const QByteArray picture("\xff\xd8 a picture \xff\xd9");

    int broadcasts = 0;
    const auto broadcast = [&] {
        int granted = 0;
        for (TCamClient* client : server.Clients()) {
            granted += client->FGranted && client->IsConnected() ? 1 : 0;
            if (client->FGranted)
                FUZZ_CHECK(
                    client->FViewerName.compare(QStringLiteral("bob"), Qt::CaseInsensitive) == 0);
        }
        FUZZ_CHECK(granted <= 1);
        const PrivateCamServer::Broadcast sent =
            server.BroadcastFrame(picture, ++broadcasts % 3 == 0);
        FUZZ_CHECK(sent.pictures + sent.skipped + sent.paused + sent.notReady == granted);
    };

    const QList<QByteArray> inputs = FuzzSplit(FuzzBytes(data, size), 3);
    std::vector<std::unique_ptr<FuzzFar>> viewers;
    for (const QByteArray& input : inputs) {
        auto viewer = std::make_unique<FuzzFar>();
        FUZZ_CHECK(viewer->Connect(server.ServerPort()));
        const QByteArray hello = BuildCamFrame(CAM_HELLO);
        FuzzSpin([&] {
            broadcast();
            return viewer->Received().size() >= hello.size();
        });
        viewer->Send(input);
        viewer->EndSending();
        FuzzSpin([&] {
            broadcast();
            return viewer->Closed();
        });
        int ungranted = 0;
        for (TCamClient* client : server.Clients())
            ungranted += !client->FGranted && client->IsConnected() ? 1 : 0;
        FUZZ_CHECK(ungranted <= PrivateCamServer::MaxUngranted);
        viewers.push_back(std::move(viewer));
    }

    for (auto& viewer : viewers) {
        const Seen seen = Read(viewer->Received(), picture);
        FUZZ_CHECK(seen.greeted);
        FUZZ_CHECK(!seen.camBeforeGrant);
    }
    // carol's invitation names another address: it is still unused.
    FUZZ_CHECK(server.Invitees().Contains(QStringLiteral("carol")));
    server.Close();
    FuzzSettle();
    return 0;
}
