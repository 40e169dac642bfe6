/*
 * Builds the responder's settings from command-line options and from files named by --config. Both
 * sources write to the same per-address tables through the same small parsers, in the order given,
 * so a later delay for an address replaces an earlier one. Addresses are held as host-order
 * integers, which lets contains work with plain masks. parseArguments finishes by checking the
 * network and local address, which depend on each other and so must wait until all options are
 * read.
 */
#include "ResponderConfig.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Accepts a whole decimal number from 0 to 3600000 and leaves *ms alone otherwise. A number too
// big for long comes back from strtol as its maximum, so the upper bound rejects it as well. Also
// used for the prefix length.
bool parseMs(const std::string &text, int *ms)
{
    char *end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 0 || value > 3600000)
        return false;
    *ms = int(value);
    return true;
}

} // namespace

bool parseAddress(const std::string &text, std::uint32_t *address)
{
    in_addr parsed{};
    if (inet_pton(AF_INET, text.c_str(), &parsed) != 1)
        return false;
    *address = ntohl(parsed.s_addr);
    return true;
}

std::string formatAddress(std::uint32_t address)
{
    in_addr a{htonl(address)};
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

bool ResponderConfig::contains(std::uint32_t address) const
{
    // A prefix of 24 gives 0xffffff00. Zero is handled apart because shifting a 32-bit value by 32
    // is undefined.
    const std::uint32_t mask = prefixLength == 0 ? 0 : ~0u << (32 - prefixLength);
    return (address & mask) == (network & mask);
}

bool ResponderConfig::readFile(const std::string &path, std::string *error)
{
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // Without a '#', find returns npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::istringstream fields(line);
        std::string first;
        std::string second;
        if (!(fields >> first))
            continue;
        fields >> second;
        std::uint32_t address = 0;
        int ms = 0;
        // "default" with a bad number falls through, fails as an address too, and ends in the
        // error below.
        if (first == "default" && parseMs(second, &ms)) {
            defaultDelayMs = ms;
        } else if (parseAddress(first, &address) && second == "loss") {
            // Nothing here removes an entry, so a later delay for this address does not undo the
            // loss.
            lost[address] = true;
        } else if (parseAddress(first, &address) && parseMs(second, &ms)) {
            delayMs[address] = ms;
        } else {
            *error = path + ":" + std::to_string(number) + ": expected 'ADDRESS MS', 'ADDRESS loss' or 'default MS'";
            return false;
        }
    }
    return true;
}

bool ResponderConfig::parseArguments(int argc, char **argv, std::string *error)
{
    bool haveNetwork = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) {
            *error = "missing value after " + option;
            return false;
        }
        const std::string value = argv[++i];
        const auto bad = [&] {
            *error = "bad value for " + option + ": " + value;
            return false;
        };
        std::uint32_t address = 0;
        int ms = 0;
        if (option == "--dev") {
            // Linux interface names hold at most 15 characters plus the terminating null.
            if (value.empty() || value.size() >= 16)
                return bad();
            device = value;
        } else if (option == "--net") {
            const auto slash = value.find('/');
            if (slash == std::string::npos || !parseAddress(value.substr(0, slash), &network) ||
                !parseMs(value.substr(slash + 1), &prefixLength) || prefixLength < 8 || prefixLength > 30)
                return bad();
            haveNetwork = true;
        } else if (option == "--local") {
            if (!parseAddress(value, &local))
                return bad();
        } else if (option == "--default-delay") {
            if (!parseMs(value, &defaultDelayMs))
                return bad();
        } else if (option == "--delay") {
            const auto equals = value.find('=');
            if (equals == std::string::npos || !parseAddress(value.substr(0, equals), &address) ||
                !parseMs(value.substr(equals + 1), &ms))
                return bad();
            delayMs[address] = ms;
        } else if (option == "--loss") {
            if (!parseAddress(value, &address))
                return bad();
            lost[address] = true;
        } else if (option == "--config") {
            // Applied at once, so options after --config override the file's delays and those
            // before it are overridden.
            if (!readFile(value, error))
                return false;
        } else if (option == "--log") {
            logFile = value;
        } else if (option == "--ready-file") {
            readyFile = value;
        } else {
            *error = "unknown option " + option;
            return false;
        }
    }
    if (!haveNetwork) {
        *error = "--net ADDRESS/PREFIX is required";
        return false;
    }
    // The --net check keeps the prefix within 8 to 30, so the shift is between 2 and 24.
    const std::uint32_t mask = ~0u << (32 - prefixLength);
    network &= mask;
    if (local == 0)
        local = network + 1;
    if (!contains(local)) {
        *error = "--local must lie inside --net";
        return false;
    }
    return true;
}
