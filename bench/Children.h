#pragma once

// What the benches that run programs of their own share: starting a child with its stdout on
// a pipe (and its stdin too, when asked), reading its lines with a time limit, the CPU time it
// has used so far, and placing processes on CPUs. POSIX only.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

struct Child
{
    pid_t pid = 0;
    int out = -1;       // the child's stdout
    int in = -1;        // the child's stdin, when it was asked for
    std::string buffer; // read from `out` and not yet taken as a line
};

// This process's environment with `replace` entries (NAME=value) put in place of their names.
inline std::vector<std::string> EnvironmentWith(const std::vector<std::string>& replace)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string& r : replace)
            replaced = replaced || entry.compare(0, r.find('=') + 1, r, 0, r.find('=') + 1) == 0;
        if (!replaced)
            env.push_back(entry);
    }
    env.insert(env.end(), replace.begin(), replace.end());
    return env;
}

// The child's stderr goes to /dev/null unless `keepStderr`: its warnings would bury the
// figures.
inline bool SpawnChild(const std::vector<std::string>& argvText,
                       const std::vector<std::string>& env, Child* child, bool withStdin = false,
                       bool keepStderr = false)
{
    int out[2];
    int in[2] = {-1, -1};
    if (pipe(out) != 0)
        return false;
    if (withStdin && pipe(in) != 0) {
        close(out[0]);
        close(out[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (withStdin) {
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, in[1]);
    }
    if (!keepStderr)
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (const std::string& a : argvText)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int spawned =
        posix_spawn(&child->pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (withStdin)
        close(in[0]);
    if (spawned != 0) {
        close(out[0]);
        if (withStdin)
            close(in[1]);
        return false;
    }
    child->out = out[0];
    child->in = withStdin ? in[1] : -1;
    return true;
}

// The next line of the child's output (without its line end); false when the output ends or
// `timeoutMs` pass first.
inline bool ReadChildLine(Child& child, std::string* line, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    for (;;) {
        const size_t end = child.buffer.find('\n');
        if (end != std::string::npos) {
            line->assign(child.buffer, 0, end);
            child.buffer.erase(0, end + 1);
            return true;
        }
        const int left =
            timeoutMs -
            int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start)
                    .count());
        pollfd fd{child.out, POLLIN, 0};
        if (left <= 0 || poll(&fd, 1, left) <= 0)
            return false;
        char chunk[512];
        const ssize_t n = read(child.out, chunk, sizeof chunk);
        if (n <= 0)
            return false;
        child.buffer.append(chunk, size_t(n));
    }
}

// Reads lines until one starts with `prefix`; that line is in *line.
inline bool ReadChildLineStarting(Child& child, const std::string& prefix, std::string* line,
                                  int timeoutMs)
{
    while (ReadChildLine(child, line, timeoutMs)) {
        if (line->compare(0, prefix.size(), prefix) == 0)
            return true;
    }
    return false;
}

inline void EndChild(Child& child, int signal = SIGTERM)
{
    if (child.pid <= 0)
        return;
    kill(child.pid, signal);
    if (child.in >= 0)
        close(child.in);
    if (child.out >= 0)
        close(child.out);
    waitpid(child.pid, nullptr, 0);
    child = Child{};
}

// Nanoseconds of CPU the process has used so far, all its threads, user and system time;
// -1 when it cannot be read.
inline long long CpuNanosOf(pid_t pid)
{
    clockid_t clock;
    timespec t{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &t) != 0)
        return -1;
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

// The CPUs this process may run on, in order.
inline std::vector<int> AllowedCpus()
{
    std::vector<int> cpus;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set))
            cpus.push_back(c);
    return cpus;
}

inline bool PinTo(pid_t pid, int cpu)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return sched_setaffinity(pid, sizeof one, &one) == 0;
}
