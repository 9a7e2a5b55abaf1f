// The room window as a member meets it: this program is the room service on 127.0.0.1 and
// feeds room programs in processes of their own, each on its own room link, a frame per step;
// the next frame goes out when the program has painted its view after the last one. What a
// step costs is the CPU time the program used for it, read from outside.
//   - Lines: the real room window (kivbench_room_member) and a plain QTextBrowser with a sorted
//     QListWidget (kivbench_room_plain), 500 users each, fed the same lines of text.
//   - Arrivals and departures: a user comes in, another leaves, in the real window at 100 and
//     at 2,000 members and in the plain program at 2,000, fed the same users.
// The sides run in turns, so that a busy moment of the machine falls on both sides of a
// ratio; each ratio is the median of the rounds' own ratios. The last line is the larger of
// the two room/plain ratios.
//   bench_room [rounds]
#include "bench/BenchTools.h"
#include "bench/Children.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int TimeoutMs = 20000;

std::string Frame(int code, const std::string& params)
{
    return "  " + std::to_string(code) + "<" + params + "{pe>\r\n";
}

std::string NameOf(int i)
{
    // Mixed case and lengths, as members pick them; i * 7919 mod a prime keeps them apart.
    static const char* const stems[] = {"anna", "Bob",  "carla", "Dieter", "eve", "Frank_",
                                        "gina", "Hugo", "ida",   "Jules",  "kim", "Lars"};
    return stems[i % 12] + std::to_string(i * 7919 % 100003);
}

std::string UserEntry(const std::string& name, int i)
{
    return name + "{u}" + std::to_string(i % 3) + "{u}" + std::to_string(i % 2 + 1) + "{u}0";
}

// What members say: words, typed emoticons and links, in their own fonts.
const char* const Texts[] = {
    "hello :) how are you?",
    "look at http://kiv.net/some/page?id=42 it is great :D",
    "O:) ;p <> mail me at mailto:ann@kiv.net or not",
    "a plain line of chat text with nothing special in it at all",
    ":( ;-) :@ :~ and http://kiv.net",
    "is anyone here from the north? it is snowing again",
};
const char* const Fonts[] = {
    "Verdana{f}$00800000{f}10{f}0",
    "Arial{f}$00008000{f}11{f}1",
    "Tahoma{f}$00000080{f}9{f}2",
    "Verdana{f}$00966100{f}10{f}3",
};

// One room program and its link.
struct Side
{
    const char* name = "";
    Child child;
    int fd = -1;
    long long sent = 0;             // frames written
    std::vector<std::string> users; // as listed now, the program's own name first
    int nextUser = 0;               // the next new user's number
    std::vector<double> us;         // CPU per step of each round
};

int Listen(int* port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 8) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    *port = ntohs(address.sin_port);
    return fd;
}

bool Accept(int server, Side& side)
{
    pollfd fd{server, POLLIN, 0};
    if (poll(&fd, 1, TimeoutMs) <= 0)
        return false;
    side.fd = accept(server, nullptr, nullptr);
    const int one = 1;
    setsockopt(side.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return side.fd >= 0;
}

bool Send(Side& side, const std::string& frame)
{
    size_t done = 0;
    while (done < frame.size()) {
        const ssize_t n = write(side.fd, frame.data() + done, frame.size() - done);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    ++side.sent;
    return true;
}

// Until the program has painted its view after every frame sent.
bool AwaitPaint(Side& side)
{
    std::string line;
    while (ReadChildLineStarting(side.child, "painted ", &line, TimeoutMs)) {
        if (std::atoll(line.c_str() + 8) >= side.sent)
            return true;
    }
    std::fprintf(stderr, "%s: no paint after frame %lld\n", side.name, side.sent);
    return false;
}

// Waits for the join and answers with the room's state: the program itself and `users` more.
bool Join(Side& side, const std::string& self, int users)
{
    if (!Send(side, Frame(1000, "")))
        return false;
    std::string join;
    char chunk[512];
    while (join.find("\r\n") == std::string::npos) {
        pollfd fd{side.fd, POLLIN, 0};
        if (poll(&fd, 1, TimeoutMs) <= 0)
            return false;
        const ssize_t n = read(side.fd, chunk, sizeof chunk);
        if (n <= 0)
            return false;
        join.append(chunk, size_t(n));
    }
    if (join.find("1021<") == std::string::npos)
        return false;
    side.users = {self};
    std::string list = UserEntry(self, 0);
    for (int i = 0; i < users; ++i) {
        side.users.push_back(NameOf(side.nextUser));
        list += "{cl}" + UserEntry(side.users.back(), side.nextUser++);
    }
    const std::string entry =
        "Lobby{rm}0{rm}0{rm}host{rm}Welcome to the Lobby{rm}" + std::to_string(users + 1);
    return Send(side, Frame(1022, list + "{pr}" + entry + "{p}")) && AwaitPaint(side);
}

bool Arrive(Side& side)
{
    side.users.push_back(NameOf(side.nextUser));
    return Send(side, Frame(1027, UserEntry(side.users.back(), side.nextUser++) + "{cl}{p}")) &&
           AwaitPaint(side);
}

bool Leave(Side& side, size_t index)
{
    const std::string name = side.users[index];
    side.users.erase(side.users.begin() + std::ptrdiff_t(index));
    return Send(side, Frame(1028, name)) && AwaitPaint(side);
}

// Until the room lists `members` (the program itself counted).
bool Grow(Side& side, size_t members)
{
    while (side.users.size() < members)
        if (!Arrive(side))
            return false;
    return true;
}

bool Say(Side& side, long long i)
{
    const std::string& sender = side.users[1 + size_t(i * 37) % (side.users.size() - 1)];
    const std::string font = Fonts[i % 4];
    return Send(side, Frame(1025, sender + "{p}" + sender + "{p}" + Texts[i % 6] + "{p}" + font +
                                      "{p}{p}" + font + "{p}")) &&
           AwaitPaint(side);
}

// Microseconds of the program's CPU per step over `count` steps.
template <typename Step> double CpuPerStep(Side& side, int count, Step step)
{
    const long long before = CpuNanosOf(side.child.pid);
    for (int i = 0; i < count; ++i)
        if (!step(i))
            return -1;
    const long long after = CpuNanosOf(side.child.pid);
    return before < 0 || after < 0 ? -1 : double(after - before) / 1000.0 / count;
}

// `count` steps of one arrival and one departure each (a departure of someone listed other
// than the program itself), the same users for the same `seed`.
double ChurnPerEvent(Side& side, int pairs, unsigned seed)
{
    std::mt19937 pick(seed);
    return CpuPerStep(side, pairs,
                      [&](int) {
                          if (!Arrive(side))
                              return false;
                          const size_t at = 1 + pick() % (side.users.size() - 1);
                          return Leave(side, at);
                      }) /
           2;
}

// A folder of this run's own, removed with everything in it at the end: the room programs
// are ended by a signal, so their own temporary folders, made under TMPDIR, stay behind.
struct RunFolder
{
    std::string path;
    RunFolder()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/kivbench_room.XXXXXX";
        if (mkdtemp(name.data()))
            path = name;
    }
    ~RunFolder()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
};

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    constexpr int LineBatch = 200;
    constexpr int ChurnPairs = 50;

    const std::string folder = [&] {
        std::string self = argv[0];
        const size_t slash = self.rfind('/');
        return slash == std::string::npos ? std::string(".") : self.substr(0, slash);
    }();
    const std::string member = folder + "/room/kivbench_room_member";
    const std::string plain = folder + "/room/kivbench_room_plain";

    // Everything on the one CPU this starts on (the programs inherit it). The room programs
    // take their turns with this one, and a program woken on another, idle CPU of a virtual
    // machine is charged for the wake itself: that added the same 80 to 90 us to every step of
    // either side, on top of a line's own work.
    const std::vector<int> cpus = AllowedCpus();
    if (!cpus.empty())
        PinTo(0, cpus[0]);

    int port = 0;
    const int server = Listen(&port);
    if (server < 0) {
        std::perror("listen");
        return 1;
    }
    const RunFolder run;
    if (run.path.empty()) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::vector<std::string> env = EnvironmentWith({"TMPDIR=" + run.path});
    std::vector<Side*> all;
    const auto start = [&](Side& side, const char* name, bool real, const std::string& sizes) {
        side.name = name;
        std::vector<std::string> args{real ? member : plain, std::to_string(port)};
        if (!real) {
            size_t at = 0;
            for (int k = 0; k < 4; ++k) {
                const size_t next = sizes.find(' ', at);
                args.push_back(sizes.substr(at, next - at));
                at = next == std::string::npos ? next : next + 1;
            }
        }
        if (!SpawnChild(args, env, &side.child) || !Accept(server, side)) {
            std::fprintf(stderr, "%s did not start\n", name);
            return false;
        }
        all.push_back(&side);
        return true;
    };
    // The room window's sizes, for the plain program: "view W H", "list W H".
    const auto sizesOf = [](Side& side) {
        std::string view, list;
        if (!ReadChildLineStarting(side.child, "view ", &view, TimeoutMs) ||
            !ReadChildLineStarting(side.child, "list ", &list, TimeoutMs))
            return std::string();
        return view.substr(5) + " " + list.substr(5);
    };
    const auto fail = [&](const char* what) {
        std::fprintf(stderr, "%s\n", what);
        for (Side* side : all)
            EndChild(side->child);
        return 1;
    };

    Side lineRoom, linePlain, room100, room2000, plain2000;
    if (!start(lineRoom, "room window, lines", true, ""))
        return fail("no room window");
    const std::string sizes = sizesOf(lineRoom);
    if (sizes.empty())
        return fail("the room window gave no sizes");
    if (!start(linePlain, "plain, lines", false, sizes) || !start(room100, "room, 100", true, "") ||
        !start(room2000, "room, 2000", true, "") || !start(plain2000, "plain, 2000", false, sizes))
        return fail("a program did not start");
    // The room's state holds as many users as one frame can carry; the rest come in.
    if (!Join(lineRoom, "member", 299) || !Join(linePlain, "plain", 299) ||
        !Join(room100, "member", 99) || !Join(room2000, "member", 299) ||
        !Join(plain2000, "plain", 299))
        return fail("a join failed");
    if (!Grow(lineRoom, 500) || !Grow(linePlain, 500) || !Grow(room2000, 2000) ||
        !Grow(plain2000, 2000))
        return fail("a room did not fill");
    // The smaller room has had as many lines in its view as the larger one.
    if (ChurnPerEvent(room100, 850, 1) < 0)
        return fail("the smaller room stopped");

    long long said = 0;
    for (int r = -1; r < rounds; ++r) {
        Side* order[2] = {&lineRoom, &linePlain};
        if (r % 2)
            std::swap(order[0], order[1]);
        for (Side* side : order) {
            const long long first = said;
            const double us =
                CpuPerStep(*side, LineBatch, [&](int i) { return Say(*side, first + i); });
            if (us < 0)
                return fail("a line was not painted");
            if (r >= 0)
                side->us.push_back(us);
        }
        said += LineBatch;
    }
    for (int r = -1; r < rounds; ++r) {
        Side* order[3] = {&room100, &room2000, &plain2000};
        if (r % 2)
            std::reverse(order, order + 3);
        for (Side* side : order) {
            // The two programs at 2,000 get the same users; the smaller room others.
            const unsigned seed = 1000 + unsigned(r + 1) + (side == &room100 ? 500 : 0);
            const double us = ChurnPerEvent(*side, ChurnPairs, seed);
            if (us < 0)
                return fail("an arrival or departure was not painted");
            if (r >= 0)
                side->us.push_back(us);
        }
    }
    for (Side* side : all)
        EndChild(side->child);

    const double lineRatio = MedianRatio(lineRoom.us, linePlain.us);
    const double growth = MedianRatio(room2000.us, room100.us);
    const double churnRatio = MedianRatio(room2000.us, plain2000.us);
    std::printf("%d rounds: %d lines, %d arrivals and %d departures per round and program; "
                "CPU of each program, medians; ratios as the median of the rounds' ratios\n",
                rounds, LineBatch, ChurnPairs, ChurnPairs);
    std::printf("room window, a line at 500 members:        %7.1f us\n", Median(lineRoom.us));
    std::printf("plain program, a line at 500 members:      %7.1f us\n", Median(linePlain.us));
    std::printf("room window, arrival or departure at 100:  %7.1f us\n", Median(room100.us));
    std::printf("room window, arrival or departure at 2000: %7.1f us\n", Median(room2000.us));
    std::printf("plain program, arrival or departure, 2000: %7.1f us\n", Median(plain2000.us));
    std::printf("lines room/plain: %.2f (goal at most 0.5)\n", lineRatio);
    std::printf("arrivals and departures room at 2000/at 100: %.2f (goal at most 1.2)\n", growth);
    std::printf("arrivals and departures room/plain at 2000: %.2f (goal at most 0.5)\n",
                churnRatio);
    std::printf("ratio room/plain: %.2f\n", std::max(lineRatio, churnRatio));
    return 0;
}
