// Time from process start to the main window shown, for Kiv and for a minimal Qt Widgets
// window, run alternately; prints both medians, both peak memories, and the ratio last.
//   bench_startup [runs]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct Run
{
    double shownMs = -1; // from the spawn to the child's "shown" line
    long peakKb = 0;
    bool ok = false;
};

std::vector<std::string> environment(const std::string& root)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("QT_QPA_PLATFORM=", 0) != 0 && entry.rfind("KIV_", 0) != 0)
            env.push_back(entry);
    }
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("KIV_BENCH_EXIT_ON_SHOW=1");
    env.push_back("KIV_CONFIG_DIR=" + root + "/config");
    env.push_back("KIV_RUNTIME_DIR=" + root + "/runtime");
    env.push_back("KIV_DATA_DIR=" + root + "/data");
    return env;
}

Run runOnce(const char* program, const std::vector<std::string>& env)
{
    Run run;
    int out[2];
    if (pipe(out) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // The children's warnings would bury the figures.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program), nullptr};

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return run;
    }
    std::string text;
    char buffer[256];
    ssize_t n = 0;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) {
        text.append(buffer, size_t(n));
        if (run.shownMs < 0 && text.find("shown") != std::string::npos)
            run.shownMs =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
    }
    close(out[0]);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) == pid) {
        run.peakKb = usage.ru_maxrss;
        run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && run.shownMs >= 0;
    }
    return run;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    char root[] = "/tmp/kivbench.XXXXXX";
    if (!mkdtemp(root)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::vector<std::string> env = environment(root);

    std::vector<double> kivMs, minimalMs;
    long kivPeak = 0, minimalPeak = 0;
    // One untimed run of each loads the files into the cache and makes Kiv's folders.
    runOnce(KIV_BENCH_KIV, env);
    runOnce(KIV_BENCH_MINIMAL, env);
    for (int i = 0; i < runs; ++i) {
        const Run kiv = runOnce(KIV_BENCH_KIV, env);
        const Run minimal = runOnce(KIV_BENCH_MINIMAL, env);
        if (!kiv.ok || !minimal.ok) {
            std::fprintf(stderr, "run %d failed (Kiv %s, minimal %s)\n", i,
                         kiv.ok ? "ok" : "failed", minimal.ok ? "ok" : "failed");
            return 1;
        }
        kivMs.push_back(kiv.shownMs);
        minimalMs.push_back(minimal.shownMs);
        kivPeak = std::max(kivPeak, kiv.peakKb);
        minimalPeak = std::max(minimalPeak, minimal.peakKb);
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);

    const double kiv = median(kivMs), minimal = median(minimalMs);
    std::printf("runs: %d each, alternating, offscreen\n", runs);
    std::printf("minimal Qt window: median %.1f ms to shown, peak %.1f MB\n", minimal,
                minimalPeak / 1024.0);
    std::printf("Kiv main window:   median %.1f ms to shown, peak %.1f MB\n", kiv,
                kivPeak / 1024.0);
    std::printf("peak memory ratio Kiv/minimal: %.2f\n", double(kivPeak) / double(minimalPeak));
    std::printf("start-up ratio Kiv/minimal: %.2f\n", kiv / minimal);
    return 0;
}
