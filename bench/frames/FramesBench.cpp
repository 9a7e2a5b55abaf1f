// Parses and splits about 1 MB of typical server and peer traffic per round, and scans the
// same bytes for line ends with memchr as the reference. The last line is the ratio.
#include "core/ParserModule.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

QByteArray OnlineListing(int users, int seed)
{
    QString text;
    for (int i = 0; i < users; ++i)
        text += QStringLiteral("member%1{u}%2{u}%3{u}%4{ue}")
                    .arg(seed * 1000 + i)
                    .arg(i % 3)
                    .arg((i / 3) % 3)
                    .arg(i % 7 == 0 ? 1 : 0);
    QString rooms;
    for (int i = 0; i < 12; ++i)
        rooms += QStringLiteral("Room %1{rm}%2{rm}%3{rm}Welcome to room %1{re}")
                     .arg(i)
                     .arg(i % 3)
                     .arg(i * 4);
    return TPar::BuildFrame(1002, text + "{p}" + rooms + "{p}");
}

QByteArray PrivateMessage(int i)
{
    const QString text = TPar::EscapeText(
        QStringLiteral("Hello there, how are you today? Line %1\r\nsecond line, with commas, "
                       "and caf\u00E9 \u263A")
            .arg(i));
    return TPar::BuildFrame(1051, QStringLiteral("me{p}friend%1{p}").arg(i) + text +
                                      QStringLiteral("{p}Arial{f}$00966100{f}10{f}1{p}"));
}

QByteArray Traffic(qsizetype bytes)
{
    QByteArray out;
    for (int i = 0; out.size() < bytes; ++i) {
        out += i % 20 == 0 ? OnlineListing(60, i) : PrivateMessage(i);
        if (i % 5 == 0)
            out +=
                TPar::BuildFrame(1054, QStringLiteral("me{p}friend%1{p}%2{p}").arg(i).arg(i % 51));
    }
    return out;
}

// Splits on CR LF and hands each line to `each`.
template <typename F> qsizetype ForEachLine(const QByteArray& data, F&& each)
{
    const char* p = data.constData();
    const char* const end = p + data.size();
    qsizetype lines = 0;
    const char* start = p;
    while (p < end) {
        const void* lf = std::memchr(p, '\n', size_t(end - p));
        if (!lf)
            break;
        const char* next = static_cast<const char*>(lf) + 1;
        if (next - start >= 2 && next[-2] == '\r') {
            each(start, next - start);
            ++lines;
            start = next;
        }
        p = next;
    }
    return lines;
}

template <typename F> double MegabytesPerSecond(const QByteArray& data, F&& round)
{
    const auto begin = Clock::now();
    int rounds = 0;
    double seconds = 0;
    do {
        round();
        ++rounds;
        seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    } while (seconds < 1.0 || rounds < 3);
    return double(data.size()) * rounds / seconds / 1e6;
}

} // namespace

int main()
{
    const QByteArray data = Traffic(1 << 20);
    qsizetype sink = 0;

    const double parse = MegabytesPerSecond(data, [&] {
        ForEachLine(data, [&](const char* line, qsizetype size) {
            const TPar::Line parsed = TPar::ParseLine(QByteArray::fromRawData(line, size));
            sink += parsed.command + TPar::SplitParams(parsed.params).size();
        });
    });
    const double scan = MegabytesPerSecond(data, [&] {
        sink +=
            ForEachLine(data, [&](const char* line, qsizetype size) { sink += line[size - 1]; });
    });

    std::printf("traffic: %lld bytes, %lld frames (checksum %lld)\n", (long long)data.size(),
                (long long)ForEachLine(data, [](const char*, qsizetype) {}), (long long)sink);
    std::printf("ParseLine + SplitParams: %.1f MB/s\n", parse);
    std::printf("memchr line-end scan:    %.1f MB/s\n", scan);
    std::printf("ratio parse/scan: %.4f\n", parse / scan);
    return 0;
}
