// The test network's readers. The first byte picks one; the rest is cut at each "\0\0".
//   0  the accounts file: every account read has a name that can travel in a listing, a
//      password and a code without blanks, and no name twice; the same text loaded from a
//      file gives the same accounts.
//   1  the main server and the room service: what alice (logged on by the harness first),
//      bob (likewise) and a third connection send. Every line sent to any of them is one
//      whole frame of at most 8191 bytes, CR LF included, carrying a command the client reads.
//   2  the cam server: what a publisher and a viewer send. Every line is one whole cam frame
//      of a known code, and a picture announced to the viewer is followed by exactly its
//      count of bytes, never more than a picture may have.
#include "FuzzLink.h"

#include "core/protocol/CamCodes.h"
#include "core/protocol/Commands.h"
#include "testnet/Accounts.h"
#include "testnet/KivNet.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace {

void Accounts(const QByteArray& bytes)
{
    const QString text = CommandFrame::DecodeWire(bytes);
    const std::optional<QList<Account>> accounts = AccountBook::parse(text);
    if (!accounts)
        return;
    QSet<QString> names;
    for (const Account& a : *accounts) {
        FUZZ_CHECK(AccountBook::isValidName(a.name));
        FUZZ_CHECK(!a.password.isEmpty() && !a.auth.isEmpty());
        FUZZ_CHECK(!a.password.contains(u' ') && !a.password.contains(u'\t'));
        FUZZ_CHECK(!a.auth.contains(u' ') && !a.auth.contains(u'\t'));
        FUZZ_CHECK(!names.contains(a.name));
        names.insert(a.name);
    }
    static QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("accounts.txt"));
    {
        QFile f(file);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }
    AccountBook book;
    FUZZ_CHECK(book.loadFile(file));
    FUZZ_CHECK(book.size() == accounts->size());
    for (const Account& a : *accounts)
        FUZZ_CHECK(book.check(a.name, a.password, a.auth).has_value());
}

// Runs the event loop until nobody has been sent anything for a while.
void UntilQuiet(std::vector<std::unique_ptr<FuzzFar>>& links)
{
    qsizetype last = -1;
    int quiet = 0;
    FuzzSpin([&] {
        qsizetype total = 0;
        for (auto& link : links)
            total += link->Received().size();
        quiet = total == last ? quiet + 1 : 0;
        last = total;
        return quiet > 200;
    });
}

void Ends(std::vector<std::unique_ptr<FuzzFar>>& links)
{
    for (auto& link : links)
        link->EndSending();
    for (auto& link : links)
        link->WaitClosed();
}

void Services(const QList<QByteArray>& parts)
{
    KivNet net;
    net.addAccount(QStringLiteral("alice"), QStringLiteral("pw-a"), QStringLiteral("A1"));
    net.addAccount(QStringLiteral("bob"), QStringLiteral("pw-b"), QStringLiteral("B2"), true);
    net.addRoom(QStringLiteral("Lobby"), 0, QStringLiteral("Hello."));
    FUZZ_CHECK(net.start());
    const QByteArray logons[] = {"  1001<alice{p}pw-a{p}0{p}1{p}A1{p}{pe>\r\n",
                                 "  1001<bob{p}pw-b{p}1{p}2{p}B2{p}{pe>\r\n", ""};
    std::vector<std::unique_ptr<FuzzFar>> links;
    for (qsizetype i = 0; i < 3; ++i) {
        auto link = std::make_unique<FuzzFar>();
        FUZZ_CHECK(link->Connect(net.port()));
        link->Send(logons[i] + parts.value(i));
        links.push_back(std::move(link));
    }
    UntilQuiet(links);
    Ends(links);
    for (qsizetype i = 0; i < 3; ++i) {
        for (const QByteArray& line : FuzzLines(links[size_t(i)]->Received())) {
            FUZZ_CHECK(FuzzWholeFrame(line) && line.size() <= MaxFrameBytes);
            const int command = CommandFrame::ParseLine(line).command;
            // The third may be a room link; the others are members' sessions.
            FUZZ_CHECK(IsClientCommand(command) || (i == 2 && IsRoomServiceCommand(command)));
        }
    }
}

bool KnownCamCode(int code)
{
    switch (code) {
#define KIV_CAM_CASE(name, number) case number:
        KIV_CAM_CODES(KIV_CAM_CASE)
#undef KIV_CAM_CASE
        return true;
    default:
        return false;
    }
}

void CamStream(const QByteArray& bytes)
{
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype end = bytes.indexOf("\r\n", at);
        FUZZ_CHECK(end >= 0);
        const QByteArray line = bytes.mid(at, end + 2 - at);
        at = end + 2;
        FUZZ_CHECK(line.startsWith("  ") && line.endsWith(">\r\n") && line.count('<') >= 1);
        const int code = line.mid(2, 4).toInt();
        FUZZ_CHECK(KnownCamCode(code));
        if (code == CAM_VIEW_IMAGE) {
            bool ok = false;
            const qint64 count = line.mid(7, line.size() - 10).toLongLong(&ok);
            FUZZ_CHECK(ok && count > 0 && count <= MaxCamPictureBytes);
            FUZZ_CHECK(at + count <= bytes.size());
            at += count;
        }
    }
}

void Cams(const QList<QByteArray>& parts)
{
    KivNet net;
    FUZZ_CHECK(net.start());
    std::vector<std::unique_ptr<FuzzFar>> links;
    for (qsizetype i = 0; i < 2; ++i) {
        auto link = std::make_unique<FuzzFar>();
        FUZZ_CHECK(link->Connect(net.camPort()));
        link->Send(parts.value(i));
        links.push_back(std::move(link));
    }
    UntilQuiet(links);
    Ends(links);
    for (auto& link : links)
        CamStream(link->Received());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    FuzzApp();
    const QByteArray rest = FuzzBytes(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        Accounts(rest);
        break;
    case 1:
        Services(FuzzSplit(rest, 3));
        break;
    default:
        Cams(FuzzSplit(rest, 2));
        break;
    }
    FuzzSettle();
    return 0;
}
