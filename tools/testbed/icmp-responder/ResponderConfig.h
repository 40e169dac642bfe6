#pragma once

#include <cstdint>
#include <map>
#include <string>

// What the responder answers: the network behind its TUN device, and per address a delay or a
// loss. Addresses are in host byte order.
struct ResponderConfig {
    std::string device = "kt0";
    std::uint32_t network = 0;
    int prefixLength = 24;
    std::uint32_t local = 0; // the device's own address (first host of the network unless given)
    int defaultDelayMs = 0;
    std::map<std::uint32_t, int> delayMs; // per address
    std::map<std::uint32_t, bool> lost;   // addresses never answered
    std::string logFile;                  // one line per echo request seen
    std::string readyFile;

    bool contains(std::uint32_t address) const;

    // Parses the command line; false with a message in *error.
    bool parseArguments(int argc, char **argv, std::string *error);
    // Reads "ADDRESS MS", "ADDRESS loss" and "default MS" lines; '#' starts a comment.
    bool readFile(const std::string &path, std::string *error);
};

// Dotted IPv4 to host byte order and back.
bool parseAddress(const std::string &text, std::uint32_t *address);
std::string formatAddress(std::uint32_t address);
