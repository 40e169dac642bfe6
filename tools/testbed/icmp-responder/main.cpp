// icmp-responder: a test fixture that answers ICMP echo requests for a whole IPv4 network on a
// TUN device, each address after its own delay or never. Run it inside a private network
// namespace as root.

#include "Responder.h"
#include "ResponderConfig.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/prctl.h>

namespace {

const char *const kUsage =
    "usage: icmp-responder --net ADDRESS/PREFIX [options]\n"
    "  --dev NAME            TUN device to create (default kt0)\n"
    "  --net A.B.C.D/N       network to answer for; its first host is the device's own address\n"
    "  --local A.B.C.D       the device's own address instead (not answered by us)\n"
    "  --default-delay MS    delay of every address without its own (default 0)\n"
    "  --delay A.B.C.D=MS    delay of one address (repeatable)\n"
    "  --loss A.B.C.D        never answer this address (repeatable)\n"
    "  --config FILE         lines 'A.B.C.D MS', 'A.B.C.D loss', 'default MS'; '#' comments\n"
    "  --log FILE            a line per echo request seen (dst, ttl, data bytes, id, seq) and per\n"
    "                        reply sent (dst, id, seq, ms really held)\n"
    "  --ready-file FILE     written once the device is up; 'ready' is also printed\n"
    "Ends on SIGTERM, SIGINT or when its parent ends.\n";

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    // A fixture must not outlive the test that started it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Replies should leave when due, not up to 50 us later.
    prctl(PR_SET_TIMERSLACK, 1);

    ResponderConfig config;
    std::string error;
    if (!config.parseArguments(argc, argv, &error)) {
        std::fprintf(stderr, "icmp-responder: %s\n%s", error.c_str(), kUsage);
        return 2;
    }
    Responder responder(config);
    if (!responder.setUp(&error)) {
        std::fprintf(stderr, "icmp-responder: %s\n", error.c_str());
        return 1;
    }
    if (!config.readyFile.empty())
        std::ofstream(config.readyFile) << "ready\n";
    std::printf("ready dev %s\n", config.device.c_str());
    std::fflush(stdout);
    return responder.run();
}
