// Mouth-to-ear latency of a voice chat between two members, each in a process of its own
// (kivbench_voice_member) with the real voice chat and its links on loopback, by the wall
// clock: the scripted sound device's clock follows the wall clock, so the speaker's recorder
// takes each sample at its real time and the listener's speakers play at their real pace.
// For every sample, from the moment it entered the speaker's recorder to the moment the
// listener's player handed it to the device; the worst of the run against the duration of
// one buffer (1024 samples at 6400 Hz, 160 ms): a sample waits for its buffer to fill, so one
// buffer is the least, and a buffer held back anywhere on the way adds one more.
//   bench_voice [buffers]
#include "bench/Children.h"

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int BufferBytes = 1024;
constexpr double BufferMs = 1024 * 1000.0 / 6400;

// A report of a member: after this many bytes, at this time.
struct Mark
{
    long long bytes;
    long long nanos;
};

bool ParseMark(const std::string& line, const char* word, Mark* mark)
{
    const std::string prefix = std::string(word) + " ";
    if (line.compare(0, prefix.size(), prefix) != 0)
        return false;
    return std::sscanf(line.c_str() + prefix.size(), "%lld %lld", &mark->bytes, &mark->nanos) == 2;
}

// The lines both children have written so far, taken without waiting past `timeoutMs`.
void TakeLines(std::vector<Child*> children, std::vector<std::vector<std::string>*> into,
               int timeoutMs)
{
    std::vector<pollfd> fds;
    for (Child* c : children)
        fds.push_back(pollfd{c->out, POLLIN, 0});
    if (poll(fds.data(), fds.size(), timeoutMs) <= 0)
        return;
    for (size_t i = 0; i < children.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP)))
            continue;
        char chunk[4096];
        const ssize_t n = read(children[i]->out, chunk, sizeof chunk);
        if (n <= 0)
            continue;
        Child& c = *children[i];
        c.buffer.append(chunk, size_t(n));
        size_t end;
        while ((end = c.buffer.find('\n')) != std::string::npos) {
            into[i]->push_back(c.buffer.substr(0, end));
            c.buffer.erase(0, end + 1);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    const int buffers = argc > 1 ? std::max(4, std::atoi(argv[1])) : 60;
    const long long total = (long long)buffers * BufferBytes;
    const std::string self = argv[0];
    const size_t slash = self.rfind('/');
    const std::string member =
        (slash == std::string::npos ? "." : self.substr(0, slash)) + "/voice/kivbench_voice_member";
    const std::vector<std::string> env = EnvironmentWith({"QT_QPA_PLATFORM=offscreen"});

    // The members on CPUs of their own when there are two, as on two machines.
    const std::vector<int> cpus = AllowedCpus();
    Child listener, speaker;
    if (!SpawnChild({member, "listen"}, env, &listener)) {
        std::fprintf(stderr, "the listening member did not start\n");
        return 1;
    }
    if (!cpus.empty())
        PinTo(listener.pid, cpus[cpus.size() > 1 ? 1 : 0]);
    std::string line;
    if (!ReadChildLineStarting(listener, "port ", &line, 10000)) {
        std::fprintf(stderr, "the listening member did not listen\n");
        EndChild(listener);
        return 1;
    }
    if (!SpawnChild({member, "talk", line.substr(5), std::to_string(buffers)}, env, &speaker)) {
        std::fprintf(stderr, "the speaking member did not start\n");
        EndChild(listener);
        return 1;
    }
    if (!cpus.empty())
        PinTo(speaker.pid, cpus[0]);

    std::vector<std::string> spoken, heard;
    std::vector<Mark> in, out;
    bool ready = false;
    long long wrong = -1;
    using Clock = std::chrono::steady_clock;
    const auto limit = Clock::now() + std::chrono::milliseconds(15000 + int(buffers * BufferMs));
    while ((out.empty() || out.back().bytes < total) && Clock::now() < limit) {
        TakeLines({&speaker, &listener}, {&spoken, &heard}, 100);
        for (const std::string& l : spoken) {
            Mark m{};
            ready = ready || l == "ready";
            if (ParseMark(l, "in", &m))
                in.push_back(m);
        }
        for (const std::string& l : heard) {
            Mark m{};
            if (ParseMark(l, "out", &m))
                out.push_back(m);
            else if (l.compare(0, 6, "wrong ") == 0 && wrong < 0)
                wrong = std::atoll(l.c_str() + 6);
        }
        spoken.clear();
        heard.clear();
    }
    EndChild(speaker);
    EndChild(listener);
    if (!ready || out.empty() || out.back().bytes < total || in.empty() ||
        in.back().bytes < total || wrong >= 0) {
        std::fprintf(stderr, "the sound did not arrive whole: %lld of %lld bytes%s\n",
                     out.empty() ? 0LL : out.back().bytes, total,
                     wrong >= 0 ? ", a byte arrived wrong" : "");
        return 1;
    }

    // Every sample: when it entered the recorder, when it left the player.
    double worst = 0, sum = 0;
    long long worstAt = 0;
    size_t i = 0, o = 0;
    for (long long b = 0; b < total; ++b) {
        while (in[i].bytes <= b)
            ++i;
        while (out[o].bytes <= b)
            ++o;
        const double ms = double(out[o].nanos - in[i].nanos) / 1e6;
        sum += ms;
        if (ms > worst) {
            worst = ms;
            worstAt = b;
        }
    }
    std::printf("%d buffers of %.0f ms between two members on loopback, the sound device's "
                "clock following the wall clock\n",
                buffers, BufferMs);
    std::printf("mouth-to-ear latency of a sample: %.1f ms on average, %.1f ms at worst "
                "(sample %lld, buffer %lld)\n",
                sum / double(total), worst, worstAt, worstAt / BufferBytes);
    std::printf("one buffer:                       %.1f ms\n", BufferMs);
    std::printf("goal: the worst at most 2 buffers\n");
    // Three places: a buffer held back adds a whole buffer and its transport, so 2.00 would
    // hide one whose transport took less than a millisecond.
    std::printf("ratio worst latency/buffer: %.3f\n", worst / BufferMs);
    return 0;
}
