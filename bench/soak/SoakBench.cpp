// A long run of the messenger among many: the test network with 200 members of the
// messenger on it, 198 of them a crowd that logs on, refreshes and logs off over and over, and
// two real messengers, alice and bob, in processes of their own, that do in rounds what members
// do: alice invites bob to a private chat and they talk, both join the Lobby and talk there,
// alice sends bob a picture through the file wizard, and they close it all. Beside them, in
// the same run and the same rounds, a plain Qt program for each of two more members does the
// same work (kivbench_soak_plain). After every round each messenger's peer port is asked for
// its greeting.
//
// Once the first rounds have warmed the programs up, their peak resident memory is taken, and
// again at the end; the last line is the larger growth of the two messengers, against the
// plain programs'. It fails when a messenger stops answering its peer port or stops doing what
// it is told, and when the growth reaches the goal (16 MiB).
//   bench_soak [seconds after the warm-up, 300 unless given]

#include "bench/Children.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int CrowdSize = 198;
constexpr int WarmRounds = 3;
constexpr int Lines = 10;             // lines of text each says, in the chat and in the room
constexpr int FileBytes = 512 * 1024; // the picture sent every round
constexpr int StepMs = 30000;         // what a program is given for a step
constexpr int ProbeMs = 5000;         // and its peer port for its greeting
constexpr long GoalMiB = 16;

// Kilobytes of one line of the process's status ("VmHWM", "VmRSS"); -1 when unread.
long StatusKb(pid_t pid, const std::string& key)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, key.size() + 1, key + ":") == 0)
            return std::atol(line.c_str() + key.size() + 1);
    }
    return -1;
}

struct Program
{
    std::string name;
    std::string port; // its peer port, once online
    Child child;
    long warmKb = 0;
};

bool Tell(Program& p, const std::string& command)
{
    const std::string line = command + "\n";
    return write(p.child.in, line.data(), line.size()) == ssize_t(line.size());
}

// Waits for the program's line `event`, passing over the others.
bool Expect(Program& p, const std::string& event)
{
    std::string line;
    const auto until = Clock::now() + std::chrono::milliseconds(StepMs);
    while (Clock::now() < until) {
        const int left = int(
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
        if (!ReadChildLine(p.child, &line, std::max(left, 1)))
            break;
        if (line == event)
            return true;
    }
    std::fprintf(stderr, "soak: %s did not answer \"%s\" within %d s\n", p.name.c_str(),
                 event.c_str(), StepMs / 1000);
    return false;
}

// Connects to the peer port and waits for the listener's greeting.
bool Greets(const Program& p)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(std::atoi(p.port.c_str())));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string got;
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
        const auto until = Clock::now() + std::chrono::milliseconds(ProbeMs);
        while (got.find("\r\n") == std::string::npos && Clock::now() < until) {
            pollfd in{fd, POLLIN, 0};
            if (poll(&in, 1, ProbeMs) <= 0)
                break;
            char chunk[64];
            const ssize_t n = read(fd, chunk, sizeof chunk);
            if (n <= 0)
                break;
            got.append(chunk, size_t(n));
        }
    }
    close(fd);
    return got.compare(0, 7, "  3000<") == 0;
}

// Throws away what the crowd printed, keeping its last count.
void Drain(Child& crowd, long long* logons)
{
    std::string line;
    while (ReadChildLine(crowd, &line, 1)) {
        if (line.compare(0, 7, "logons ") == 0)
            *logons = std::atoll(line.c_str() + 7);
    }
}

// One round for a pair: a chat, the room, a file, all closed again.
bool Round(Program& a, Program& b, const std::string& room, const std::string& file)
{
    const std::string n = std::to_string(Lines);
    return Tell(a, "chat " + b.name + " " + b.port) && Expect(a, "chat") && Expect(b, "chat") &&
           Tell(a, "say " + n) && Expect(b, "heard " + n) && Tell(b, "say " + n) &&
           Expect(a, "heard " + n) && Tell(a, "join " + room) && Expect(a, "joined") &&
           Tell(b, "join " + room) && Expect(b, "joined") && Tell(a, "roomsay " + n) &&
           Expect(b, "roomheard " + n) && Tell(b, "roomsay " + n) && Expect(a, "roomheard " + n) &&
           Tell(a, "send " + b.name + " " + file + " " + b.port) &&
           Expect(b, "received " + std::to_string(FileBytes)) && Tell(a, "close") &&
           Tell(b, "close") && Expect(a, "closed") && Expect(b, "closed");
}

// Ends a member as its input ends (it closes its windows and quits), or killed after five
// seconds: one that stopped answering may not end otherwise.
void EndMember(Program& p)
{
    if (p.child.in >= 0) {
        close(p.child.in);
        p.child.in = -1;
    }
    for (int i = 0; i < 500 && p.child.pid > 0; ++i) {
        if (waitpid(p.child.pid, nullptr, WNOHANG) == p.child.pid) {
            close(p.child.out);
            p.child = Child{};
            return;
        }
        usleep(10000);
    }
    EndChild(p.child, SIGKILL);
}

long MiB(long kb)
{
    return kb / 1024;
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    char rootTemplate[] = "/tmp/kivsoak.XXXXXX";
    if (!mkdtemp(rootTemplate)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string root = rootTemplate;
    const std::string file = root + "/soak.jpg";
    {
        std::ofstream accounts(root + "/accounts");
        for (const char* name : {"alice", "bob", "plainalice", "plainbob"})
            accounts << name << ' ' << name << "-pw 1111\n";
        for (int i = 0; i < CrowdSize; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "crowd%03d", i);
            accounts << name << ' ' << name << "-pw 1111\n";
        }
        std::minstd_rand random(7);
        std::string bytes(FileBytes, '\0');
        for (char& c : bytes)
            c = char(random());
        std::ofstream(file, std::ios::binary) << bytes;
    }

    // Offscreen, with a runtime folder of their own; the offscreen platform's warnings (it
    // cannot raise a window) would bury what the members log.
    std::filesystem::create_directory(root + "/runtime");
    std::filesystem::permissions(root + "/runtime", std::filesystem::perms::owner_all);
    const std::vector<std::string> env =
        EnvironmentWith({"QT_QPA_PLATFORM=offscreen", "QT_LOGGING_RULES=default.warning=false",
                         "XDG_RUNTIME_DIR=" + root + "/runtime"});
    Child net;
    std::string line;
    if (!SpawnChild({KIV_BENCH_KIVNET, "--port", "0", "--accounts", root + "/accounts", "--room",
                     "Lobby", "--room", "Lounge"},
                    env, &net) ||
        !ReadChildLineStarting(net, "kivnet: main server 127.0.0.1:", &line, StepMs)) {
        std::fprintf(stderr, "soak: kivnet did not start\n");
        return 1;
    }
    const std::string port = line.substr(line.rfind(':') + 1);
    Child crowd;
    if (!SpawnChild({KIV_BENCH_CROWD, port, std::to_string(CrowdSize), "crowd"}, env, &crowd)) {
        std::fprintf(stderr, "soak: the crowd did not start\n");
        return 1;
    }

    Program alice{"alice", {}, {}, 0}, bob{"bob", {}, {}, 0};
    Program plainAlice{"plainalice", {}, {}, 0}, plainBob{"plainbob", {}, {}, 0};
    bool ok = true;
    for (Program* p : {&alice, &bob, &plainAlice, &plainBob}) {
        const bool plain = p == &plainAlice || p == &plainBob;
        ok = ok && SpawnChild({plain ? KIV_BENCH_PLAIN : KIV_BENCH_MEMBER, p->name, p->name + "-pw",
                               "1111", port, root + "/" + p->name},
                              env, &p->child, true, true);
        ok = ok && ReadChildLineStarting(p->child, "online ", &line, StepMs);
        if (ok)
            p->port = line.substr(7);
        else
            std::fprintf(stderr, "soak: %s did not log on\n", p->name.c_str());
    }

    const auto start = Clock::now();
    auto warmEnd = start;
    long long logons = 0;
    int rounds = 0;
    for (; ok; ++rounds) {
        ok = Round(alice, bob, "Lobby", file) && Round(plainAlice, plainBob, "Lounge", file);
        for (const Program* p : {&alice, &bob}) {
            if (ok && !Greets(*p)) {
                std::fprintf(stderr, "soak: %s stopped answering its peer port %s\n",
                             p->name.c_str(), p->port.c_str());
                ok = false;
            }
        }
        Drain(crowd, &logons);
        if (!ok)
            break;
        if (rounds + 1 == WarmRounds) {
            warmEnd = Clock::now();
            for (Program* p : {&alice, &bob, &plainAlice, &plainBob})
                p->warmKb = StatusKb(p->child.pid, "VmHWM");
        }
        if (rounds + 1 > WarmRounds && Clock::now() - warmEnd >= std::chrono::seconds(seconds))
            break;
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    long worst = 0, plainWorst = 0;
    if (ok) {
        std::printf("rounds: %d in %.0f s (the first %d to warm up); the crowd of %d logged on "
                    "%lld times\n",
                    rounds + 1, elapsed, WarmRounds, CrowdSize, logons);
        for (Program* p : {&alice, &bob, &plainAlice, &plainBob}) {
            const long peak = StatusKb(p->child.pid, "VmHWM");
            const long growth = peak - p->warmKb;
            std::printf("%-10s peak %ld MiB once warm, %ld MiB at the end (now %ld MiB)\n",
                        p->name.c_str(), MiB(p->warmKb), MiB(peak),
                        MiB(StatusKb(p->child.pid, "VmRSS")));
            long& side = p == &alice || p == &bob ? worst : plainWorst;
            side = std::max(side, growth);
        }
        std::printf("kivnet     peak %ld MiB\n", MiB(StatusKb(net.pid, "VmHWM")));
    }
    for (Program* p : {&alice, &bob, &plainAlice, &plainBob})
        EndMember(*p);
    EndChild(crowd);
    EndChild(net);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    if (!ok)
        return 1;
    std::printf("peak RSS growth: %ld MiB (plain program %ld MiB; goal: under %ld MiB)\n",
                MiB(worst), MiB(plainWorst), GoalMiB);
    return MiB(worst) < GoalMiB ? 0 : 1;
}
