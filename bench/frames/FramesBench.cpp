// Parses and splits about 1 MB of typical server and peer traffic per round, and scans the
// same bytes for line ends with memchr as the reference, in short stretches in turns. The
// last line is the median of the pairs' ratios.
//   bench_frames [trials]
#include "bench/BenchTools.h"
#include "core/ParserModule.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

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

// Megabytes per second of one timed stretch of whole rounds (at least `seconds` long).
template <typename F> double MegabytesPerSecond(const QByteArray& data, double seconds, F&& round)
{
    const auto begin = Clock::now();
    int rounds = 0;
    double elapsed = 0;
    do {
        round();
        ++rounds;
        elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
    } while (elapsed < seconds || rounds < 3);
    return double(data.size()) * rounds / elapsed / 1e6;
}

// FNV-1a over what the parser read: each command, each parameter's characters and its end.
struct Check
{
    quint64 hash = 1469598103934665603ull;
    void add(quint64 value)
    {
        hash ^= value;
        hash *= 1099511628211ull;
    }
};

// Keeps the timed work from being optimised away without printing it.
volatile qsizetype g_sink = 0;

} // namespace

int main(int argc, char** argv)
{
    const int trials = argc > 1 ? std::max(1, std::atoi(argv[1])) : 41;
    const QByteArray data = Traffic(1 << 20);

    // The parsed content, once: the same figure on every run and every machine.
    Check check;
    qsizetype params = 0;
    const qsizetype frames = ForEachLine(data, [&](const char* line, qsizetype size) {
        const TPar::Line parsed = TPar::ParseLine(QByteArray::fromRawData(line, size));
        check.add(quint64(parsed.command));
        for (const QString& param : TPar::SplitParams(parsed.params)) {
            for (const QChar c : param)
                check.add(c.unicode());
            check.add(0x10000);
            ++params;
        }
    });

    const auto parseRound = [&] {
        qsizetype sink = 0;
        ForEachLine(data, [&](const char* line, qsizetype size) {
            const TPar::Line parsed = TPar::ParseLine(QByteArray::fromRawData(line, size));
            sink += parsed.command + TPar::SplitParams(parsed.params).size();
        });
        g_sink = g_sink + sink;
    };
    const auto scanRound = [&] {
        qsizetype sink = 0;
        sink +=
            ForEachLine(data, [&](const char* line, qsizetype size) { sink += line[size - 1]; });
        g_sink = g_sink + sink;
    };

    // Both in short stretches in turns, so that a busy moment of the machine falls on both
    // alike; the ratio is the median of the pairs' ratios.
    std::vector<double> parse, scan;
    for (int t = 0; t < trials; ++t) {
        parse.push_back(MegabytesPerSecond(data, 0.05, parseRound));
        scan.push_back(MegabytesPerSecond(data, 0.05, scanRound));
    }
    const double parseRate = Median(parse);
    const double scanRate = Median(scan);

    std::printf("traffic: %lld bytes, %lld frames, %lld parameters\n", (long long)data.size(),
                (long long)frames, (long long)params);
    std::printf("check of the parsed content: %016llx\n", (unsigned long long)check.hash);
    std::printf("ParseLine + SplitParams: %.1f MB/s (median of %d stretches)\n", parseRate, trials);
    std::printf("memchr line-end scan:    %.1f MB/s (median of %d stretches)\n", scanRate, trials);
    std::printf("goal: at least 1/20 (0.05); the ratio is the median of the %d pairs\n", trials);
    std::printf("ratio parse/memchr: %.4f\n", MedianRatio(parse, scan));
    return 0;
}
