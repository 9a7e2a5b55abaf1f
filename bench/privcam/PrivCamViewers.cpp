// The viewers of the private cam bench, in a process of their own as viewers are: `count`
// connections to the cam server on loopback, each asking to view as "viewer<i>" of alice and
// granted before the next connects, then reading every picture whole and asking for the next.
// Whenever every viewer has read its k-th picture it prints "pictures k". Plain POSIX, so that the
// viewers' own work is small and the same whoever wrote the pictures.
//   kivbench_privcam_viewers port count
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Viewer
{
    int fd = -1;
    std::string input;     // what came and is not read yet
    long long picture = 0; // bytes of the current picture still to come, 0 between pictures
    long long pictures = 0;
};

bool WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Reads what is here: frames line by line, a picture's bytes as they come.
bool Take(Viewer& v)
{
    for (;;) {
        if (v.picture > 0) {
            const long long here = std::min<long long>(v.picture, (long long)v.input.size());
            v.input.erase(0, size_t(here));
            v.picture -= here;
            if (v.picture > 0)
                return true;
            ++v.pictures;
            if (!WriteAll(v.fd, "  2103<>\r\n"))
                return false;
            continue;
        }
        const size_t end = v.input.find("\r\n");
        if (end == std::string::npos)
            return true;
        const std::string line = v.input.substr(0, end);
        v.input.erase(0, end + 2);
        if (line.compare(0, 7, "  2104<") == 0)
            v.picture = std::atoll(line.c_str() + 7);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const int port = std::atoi(argv[1]);
    const int count = std::atoi(argv[2]);
    std::vector<Viewer> viewers(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        Viewer& v = viewers[size_t(i)];
        v.fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (v.fd < 0 || connect(v.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return 1;
        const int on = 1;
        setsockopt(v.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (!WriteAll(v.fd, "  2100<viewer" + std::to_string(i) + "{p}alice{p}>\r\n"))
            return 1;
        // One at a time, each granted before the next comes: the server keeps only a few
        // connections that have not been granted yet.
        while (v.input.find("  2101<>\r\n") == std::string::npos) {
            char chunk[512];
            const ssize_t n = recv(v.fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                return 1;
            v.input.append(chunk, size_t(n));
        }
        v.input.clear();
    }
    std::vector<pollfd> fds(static_cast<size_t>(count));
    long long reported = 0;
    char chunk[65536];
    for (;;) {
        for (int i = 0; i < count; ++i)
            fds[size_t(i)] = pollfd{viewers[size_t(i)].fd, POLLIN, 0};
        if (poll(fds.data(), fds.size(), -1) < 0)
            return 1;
        for (int i = 0; i < count; ++i) {
            if (!(fds[size_t(i)].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            Viewer& v = viewers[size_t(i)];
            const ssize_t n = recv(v.fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                return 0; // the bench ended
            v.input.append(chunk, size_t(n));
            if (!Take(v))
                return 0;
        }
        long long least = viewers[0].pictures;
        for (const Viewer& v : viewers)
            least = std::min(least, v.pictures);
        if (least > reported) {
            reported = least;
            std::printf("pictures %lld\n", reported);
            std::fflush(stdout);
        }
    }
}
