// Time from process start to the first paint, and peak memory, of Kiv against a minimal Qt
// Widgets window, all offscreen, on one CPU and in turns:
//   - Kiv with a logged-on profile: its main window, logging on to kivnet (--demo) as
//     alice_demo;
//   - Kiv's first start: an empty profile, so the logon wizard, whose first paint counts.
// And the time to "logged on, listing shown": Kiv with the same profile until its online tree
// is painted with the server's listing, against a minimal Qt program that connects to the same
// kivnet, sends the same logon and fills one tree from the reply.
// Prints the medians, and each ratio as the median of the turns' ratios; the last line is the
// largest of the three.
//   bench_startup [runs]

#include "bench/BenchTools.h"
#include "bench/Children.h"
#include "core/MemberContext.h"
#include "core/RegDataUnit.h"
#include "platform/ProtectorSodium.h"
#include "platform/RegistryFile.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sched.h>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int TimeoutMs = 30000;

struct Run
{
    double paintedMs = -1; // from the spawn to the child's "painted" line
    long peakKb = 0;
    bool ok = false;
};

std::vector<std::string> Environment(const std::string& profile, const std::string& paint)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("QT_QPA_PLATFORM=", 0) != 0 && entry.rfind("KIV_", 0) != 0)
            env.push_back(entry);
    }
    env.push_back("QT_QPA_PLATFORM=offscreen");
    if (!paint.empty())
        env.push_back("KIV_BENCH_EXIT_ON_PAINT=" + paint);
    env.push_back("KIV_CONFIG_DIR=" + profile + "/config");
    env.push_back("KIV_RUNTIME_DIR=" + profile + "/runtime");
    env.push_back("KIV_DATA_DIR=" + profile + "/data");
    return env;
}

Run RunOnce(const std::vector<std::string>& command, const std::vector<std::string>& env)
{
    Run run;
    Child child;
    const auto start = Clock::now();
    if (!SpawnChild(command, env, &child))
        return run;
    std::string line;
    const bool painted = ReadChildLineStarting(child, "painted", &line, TimeoutMs);
    if (painted)
        run.paintedMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    else
        kill(child.pid, SIGKILL);
    close(child.out);
    int status = 0;
    rusage usage{};
    if (wait4(child.pid, &status, 0, &usage) == child.pid) {
        run.peakKb = usage.ru_maxrss;
        run.ok = painted && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return run;
}

struct Series
{
    const char* name;
    std::vector<double> ms, peakMb;
    double medianMs() const { return Median(ms); }
    double medianPeakMb() const { return Median(peakMb); }
};

// An account kivnet --demo knows.
const char* const User = "alice_demo";
const char* const Password = "alice_pw";
const char* const Authentication = "1111";
const char* const Rating = "0";
const char* const Gender = "1";

// A profile that logs on with that account to kivnet on `port`.
void StoreLogon(const std::string& profile, int port)
{
    const QString config = QString::fromStdString(profile + "/config");
    RegistryFile registry(config + "/registry.json");
    ProtectorSodium protector(config + "/protector.key");
    MemberContext ctx;
    ctx.registry = &registry;
    ctx.protector = &protector;
    TReg reg(ctx);
    reg.WriteString("User", "UserName", User);
    reg.WriteProtected("User", "Password", Password);
    reg.WriteProtected("User", "Authentication", Authentication);
    reg.WriteString("User", "Rating", Rating);
    reg.WriteString("User", "Sex", Gender);
    reg.WriteString("Server", "IP", "127.0.0.1");
    reg.WriteString("Server", "Port", QString::number(port));
    reg.WriteString("Server", "ListenPort", "0");
}

void Fresh(const std::string& profile)
{
    std::error_code ignored;
    std::filesystem::remove_all(profile, ignored);
    std::filesystem::create_directories(profile, ignored);
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    // Every run on the one CPU this starts on (the children inherit it): each program has one
    // thread up to its first paint, and on a virtual machine a child placed on another, idle
    // CPU waits for the host to wake that CPU, which moved one side of whole runs by a fifth.
    const int cpu = sched_getcpu();
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    const bool pinned = cpu >= 0 && sched_setaffinity(0, sizeof one, &one) == 0;
    char rootTemplate[] = "/tmp/kivbench.XXXXXX";
    if (!mkdtemp(rootTemplate)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string root = rootTemplate;
    const std::string member = root + "/member", first = root + "/first";

    // The test network, for the logged-on profile.
    Child net;
    const std::string mainServer = "kivnet: main server 127.0.0.1:";
    std::string netLine;
    if (!SpawnChild({KIV_BENCH_KIVNET, "--demo", "--port", "0"}, Environment(root + "/net", ""),
                    &net) ||
        !ReadChildLineStarting(net, mainServer, &netLine, TimeoutMs)) {
        std::fprintf(stderr, "kivnet did not start\n");
        return 1;
    }
    const int port = std::atoi(netLine.c_str() + mainServer.size());
    Fresh(member);
    StoreLogon(member, port);

    const std::vector<std::string> memberEnv = Environment(member, "frmMain");
    const std::vector<std::string> listingEnv = Environment(member, "listing");
    const std::vector<std::string> firstEnv = Environment(first, "frmRegInfo");
    const std::vector<std::string> minimalEnv = Environment(root + "/minimal", "");
    const std::vector<std::string> minimalLogon{
        KIV_BENCH_MINIMAL_LOGON, std::to_string(port), User, Password, Rating, Gender,
        Authentication};
    Series minimal{"minimal Qt window", {}, {}};
    Series logged{"Kiv main window, logged on", {}, {}};
    Series wizard{"Kiv logon wizard, first start", {}, {}};
    Series minimalListed{"minimal Qt logon, listing shown", {}, {}};
    Series listed{"Kiv logged on, listing shown", {}, {}};

    bool failed = false;
    // One untimed run of each loads the files into the cache and makes the member's folders.
    for (int i = -1; i < runs && !failed; ++i) {
        Fresh(first); // every first start finds nothing of an earlier one
        const Run m = RunOnce({KIV_BENCH_MINIMAL}, minimalEnv);
        const Run k = RunOnce({KIV_BENCH_KIV}, memberEnv);
        const Run w = RunOnce({KIV_BENCH_KIV}, firstEnv);
        const Run ml = RunOnce(minimalLogon, minimalEnv);
        const Run kl = RunOnce({KIV_BENCH_KIV}, listingEnv);
        if (!m.ok || !k.ok || !w.ok || !ml.ok || !kl.ok) {
            std::fprintf(stderr,
                         "run %d failed (minimal %s, logged on %s, first start %s, minimal "
                         "logon %s, listing %s)\n",
                         i, m.ok ? "ok" : "failed", k.ok ? "ok" : "failed", w.ok ? "ok" : "failed",
                         ml.ok ? "ok" : "failed", kl.ok ? "ok" : "failed");
            failed = true;
            break;
        }
        if (i < 0)
            continue;
        for (auto [series, run] : {std::pair{&minimal, m},
                                   {&logged, k},
                                   {&wizard, w},
                                   {&minimalListed, ml},
                                   {&listed, kl}}) {
            series->ms.push_back(run.paintedMs);
            series->peakMb.push_back(run.peakKb / 1024.0);
        }
    }
    kill(net.pid, SIGTERM);
    close(net.out);
    waitpid(net.pid, nullptr, 0);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    if (failed)
        return 1;

    std::printf("runs: %d each, in turns, offscreen, %s; medians, ratios per turn\n", runs,
                pinned ? "all on one CPU" : "on any CPU");
    for (const Series* s : {&minimal, &logged, &wizard, &minimalListed, &listed})
        std::printf("%-33s %6.1f ms to its paint, peak %5.1f MB\n", s->name, s->medianMs(),
                    s->medianPeakMb());
    // Each turn's starts against that turn's minimal one, so that a slow minute of the machine
    // falls on both sides of a ratio; the medians of those ratios.
    const double loggedRatio = MedianRatio(logged.ms, minimal.ms);
    const double wizardRatio = MedianRatio(wizard.ms, minimal.ms);
    const double listedRatio = MedianRatio(listed.ms, minimalListed.ms);
    const double memory =
        std::max(logged.medianPeakMb(), wizard.medianPeakMb()) / minimal.medianPeakMb();
    std::printf("first paint ratio, logged on: %.2f; first start: %.2f\n", loggedRatio,
                wizardRatio);
    std::printf("logged on, listing shown, ratio: %.2f\n", listedRatio);
    std::printf("peak memory ratio Kiv/minimal: %.2f\n", memory);
    std::printf("goals: at most 1.3 for each and for memory\n");
    std::printf("ratio Kiv/minimal: %.2f\n", std::max({loggedRatio, wizardRatio, listedRatio}));
    return 0;
}
