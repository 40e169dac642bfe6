// fake-pppd: behaves like pppd after its kernel check, on a TUN device instead of a PPP unit.
// Parses the options as pppd does (unknown ones end it with status 2), reads the password from
// the passwordfd descriptor (or the password option), checks it against the fixture, brings up
// a TUN device with the local and remote addresses, runs the ip-up script with pppd's arguments
// and echoes what the test sends through the device back (so both byte counters move).
// SIGTERM/SIGINT: ip-down, status 5; SIGHUP (the peer hangs up): ip-down, status 16; wrong
// credentials: 19 (16 when the fixture's peer hangs up after refusing); failed negotiation: 10; pptp cannot reach the
// server: 8; a kernel without PPP: 4, with pppd's words.
//
// Called as "xl2tpd" (a link named so) it stands in for xl2tpd -D -c CONF -p PID -C CONTROL: it
// starts itself as pppd with the LAC's pppoptfile, keeps running, and logs like xl2tpd
// ("child_handler : pppd exited for call 1 with code N").
#include "Fixture.h"
#include "PppOptionParser.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/if_tun.h>
#include <net/if.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

volatile sig_atomic_t g_signal = 0; // the last ending signal (TERM, INT or HUP)
volatile sig_atomic_t g_childEnded = 0;
int g_wake[2] = {-1, -1};

void onSignal(int sig)
{
    if (sig == SIGCHLD)
        g_childEnded = 1;
    else
        g_signal = sig;
    const char c = 1;
    [[maybe_unused]] auto n = ::write(g_wake[1], &c, 1);
}

void catchSignals()
{
    ::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK);
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGCHLD})
        ::sigaction(sig, &sa, nullptr);
}

int runScript(const std::string &script, const std::vector<std::string> &args,
              const std::vector<std::string> &extraEnv = {})
{
    if (script.empty())
        return 0;
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(script.c_str()));
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        char path[] = "PATH=/usr/local/sbin:/usr/sbin:/sbin:/usr/local/bin:/usr/bin:/bin";
        std::vector<char *> env{path};
        for (const std::string &e : extraEnv)
            env.push_back(const_cast<char *>(e.c_str()));
        env.push_back(nullptr);
        ::execve(script.c_str(), argv.data(), env.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

bool setAddress(int sock, const char *name, unsigned long request, const std::string &address)
{
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, name, IFNAMSIZ - 1);
    auto *sin = reinterpret_cast<sockaddr_in *>(&ifr.ifr_addr);
    sin->sin_family = AF_INET;
    if (::inet_pton(AF_INET, address.c_str(), &sin->sin_addr) != 1)
        return false;
    return ::ioctl(sock, request, &ifr) == 0;
}

int openTunnel(const Fixture &fixture)
{
    const int fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return -1;
    ifreq ifr{};
    ifr.ifr_flags = IFF_TUN | IFF_NO_PI;
    std::strncpy(ifr.ifr_name, fixture.interfaceName.c_str(), IFNAMSIZ - 1);
    if (::ioctl(fd, TUNSETIFF, &ifr) != 0) {
        ::close(fd);
        return -1;
    }
    const int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    bool ok = setAddress(sock, ifr.ifr_name, SIOCSIFADDR, fixture.local) &&
              setAddress(sock, ifr.ifr_name, SIOCSIFDSTADDR, fixture.remote);
    ifreq flags{};
    std::strncpy(flags.ifr_name, ifr.ifr_name, IFNAMSIZ - 1);
    ok = ok && ::ioctl(sock, SIOCGIFFLAGS, &flags) == 0;
    flags.ifr_flags |= IFF_UP | IFF_RUNNING;
    ok = ok && ::ioctl(sock, SIOCSIFFLAGS, &flags) == 0;
    ::close(sock);
    if (!ok) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string readPassword(const PppOptions &options)
{
    const std::string fdText = options.value("passwordfd");
    if (fdText.empty())
        return options.value("password");
    const int fd = std::atoi(fdText.c_str());
    std::string secret;
    char buf[256];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0)
        secret.append(buf, size_t(n));
    ::close(fd);
    return secret;
}

// Swaps source and destination so the packet comes back in: the device counts it both ways.
void echo(int tun, char *packet, ssize_t size)
{
    if (size < 20 || (packet[0] >> 4) != 4)
        return;
    char address[4];
    std::memcpy(address, packet + 12, 4);
    std::memcpy(packet + 12, packet + 16, 4);
    std::memcpy(packet + 16, address, 4);
    [[maybe_unused]] auto n = ::write(tun, packet, size_t(size));
}

int runPppd(int argc, char **argv)
{
    const Fixture fixture = Fixture::load();
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string joined;
    for (const std::string &a : args)
        joined += (joined.empty() ? "" : " ") + a;
    fixture.note("pppd " + joined);
    const PppOptions options = parsePppOptions(args);
    if (!options.error.empty()) {
        std::fprintf(stderr, "pppd: %s\n", options.error.c_str());
        fixture.note("status 2");
        return 2;
    }
    // A kernel without PPP: pppd's words on its log (standard output) and its advice on stderr.
    if (fixture.failure == "no-kernel") {
        std::printf("Couldn't open the /dev/ppp device: No such file or directory\n");
        std::fflush(stdout);
        std::fprintf(stderr, "pppd: You need to create the /dev/ppp device node by\n"
                             "executing the following command as root:\n\tmknod /dev/ppp c 108 0\n");
        fixture.note("status 4");
        return 4;
    }
    catchSignals();
    if (fixture.failure == "unreachable") {
        fixture.note("status 8");
        return 8;
    }
    const std::string user = options.value("user");
    const std::string password = readPassword(options);
    const auto account = fixture.accounts.find(user);
    if (account == fixture.accounts.end() || account->second != password) {
        fixture.note("auth failed for " + user);
        std::printf("MS-CHAP authentication failed: Access denied\nCHAP authentication failed\n");
        // A server that hangs up at once after refusing: pppd's status becomes a hang-up.
        if (fixture.failure == "hangup-after-refusal") {
            std::printf("Modem hangup\n");
            return 16;
        }
        return 19;
    }
    if (fixture.failure == "negotiation")
        return 10;
    // A peer without MPPE: pppd requiring it ends in negotiation.
    if (fixture.failure == "no-mppe" && (options.has("require-mppe") || options.has("require-mppe-128"))) {
        fixture.note("status 10 (no MPPE)");
        return 10;
    }

    const int tun = openTunnel(fixture);
    if (tun < 0) {
        std::fprintf(stderr, "pppd: cannot make the tunnel device: %s\n", std::strerror(errno));
        return 1;
    }
    const std::string ipparam = options.value("ipparam");
    const std::string tty = options.device.empty() ? "/dev/pts/0" : options.device;
    const std::vector<std::string> scriptArgs = {fixture.interfaceName, tty, "0", fixture.local, fixture.remote,
                                                 ipparam};
    // As pppd does with usepeerdns: the name servers the peer gave, in the scripts' environment.
    std::vector<std::string> dnsEnv;
    if (options.has("usepeerdns") && !fixture.dns1.empty()) {
        dnsEnv = {"USEPEERDNS=1", "DNS1=" + fixture.dns1};
        if (!fixture.dns2.empty())
            dnsEnv.push_back("DNS2=" + fixture.dns2);
    }
    runScript(options.value("ip-up-script"), scriptArgs, dnsEnv);
    fixture.note("up " + fixture.interfaceName);

    unsigned long long bytes = 0;
    char packet[65536];
    for (;;) {
        pollfd fds[2] = {{tun, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        if (fds[1].revents) {
            char c;
            while (::read(g_wake[0], &c, 1) > 0) {
            }
        }
        if (g_signal == SIGTERM || g_signal == SIGINT || g_signal == SIGHUP)
            break;
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(tun, packet, sizeof packet);
            if (n > 0) {
                bytes += static_cast<unsigned long long>(n);
                echo(tun, packet, n);
            }
        }
    }
    runScript(options.value("ip-down-script"), scriptArgs, dnsEnv);
    ::close(tun);
    const int status = g_signal == SIGHUP ? 16 : 5;
    fixture.note("bytes " + std::to_string(bytes));
    fixture.note("status " + std::to_string(status));
    return status;
}

std::string configValue(const std::string &path, const std::string &key)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string k = line.substr(0, eq), v = line.substr(eq + 1);
        auto trim = [](std::string &s) {
            s.erase(0, s.find_first_not_of(" \t"));
            s.erase(s.find_last_not_of(" \t") + 1);
        };
        trim(k);
        trim(v);
        if (k == key)
            return v;
    }
    return {};
}

int runXl2tpd(int argc, char **argv)
{
    const Fixture fixture = Fixture::load();
    std::string config, pidFile, control;
    bool foreground = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-D")
            foreground = true;
        else if (a == "-c" && i + 1 < argc)
            config = argv[++i];
        else if (a == "-p" && i + 1 < argc)
            pidFile = argv[++i];
        else if (a == "-C" && i + 1 < argc)
            control = argv[++i];
        else
            return 1;
    }
    const std::string optionsFile = configValue(config, "pppoptfile");
    if (!foreground || optionsFile.empty() || configValue(config, "lns").empty())
        return 1;
    std::ofstream(pidFile) << ::getpid() << '\n';
    ::mkfifo(control.c_str(), 0600);
    fixture.note("xl2tpd lns " + configValue(config, "lns"));
    catchSignals();
    std::fprintf(stderr, "xl2tpd[%d]: Connecting to host %s, port 1701\n", int(::getpid()),
                 configValue(config, "lns").c_str());
    pid_t child = -1;
    if (fixture.failure == "lns-unreachable") {
        std::fprintf(stderr, "xl2tpd[%d]: Maximum retries exceeded for tunnel 4242.  Closing.\n", int(::getpid()));
    } else {
        child = ::fork();
        if (child == 0) {
            // pppd gets our descriptors as xl2tpd hands them on: all but its own.
            char name[] = "pppd";
            char tty[] = "/dev/pts/77";
            char file[] = "file";
            char *args[] = {name, tty, file, const_cast<char *>(optionsFile.c_str()), nullptr};
            ::execv("/proc/self/exe", args);
            ::_exit(1);
        }
    }
    std::fflush(stderr);
    for (;;) {
        pollfd fd = {g_wake[0], POLLIN, 0};
        ::poll(&fd, 1, -1);
        char c;
        while (::read(g_wake[0], &c, 1) > 0) {
        }
        if (g_childEnded) {
            g_childEnded = 0;
            int status = 0;
            if (child > 0 && ::waitpid(child, &status, WNOHANG) == child) {
                std::fprintf(stderr, "xl2tpd[%d]: child_handler : pppd exited for call 1 with code %d\n",
                             int(::getpid()), WIFEXITED(status) ? WEXITSTATUS(status) : 0);
                std::fflush(stderr);
                child = -1;
            }
        }
        if (g_signal == SIGTERM || g_signal == SIGINT)
            break;
    }
    if (child > 0) {
        ::kill(child, SIGTERM);
        ::waitpid(child, nullptr, 0);
    }
    ::unlink(pidFile.c_str());
    ::unlink(control.c_str());
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string self = argv[0];
    const std::string name = self.substr(self.find_last_of('/') + 1);
    if (name.find("xl2tpd") != std::string::npos)
        return runXl2tpd(argc, argv);
    return runPppd(argc, argv);
}
