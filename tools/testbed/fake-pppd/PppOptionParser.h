#pragma once

#include <map>
#include <string>
#include <vector>

// pppd's view of its options: the command line and every "file" it names, parsed with pppd's
// quoting rules. Unknown options and plugin options given before their plugin fail as in pppd.
struct PppOptions {
    std::map<std::string, std::string> values; // last value of each option with an argument
    std::vector<std::string> flags;            // options without an argument, in order
    std::vector<std::string> plugins;
    std::string device; // a tty given by xl2tpd
    std::string error;  // set when pppd would exit with status 2

    bool has(const std::string &flag) const;
    std::string value(const std::string &name) const;
};

PppOptions parsePppOptions(const std::vector<std::string> &arguments);

// Splits an options file into words: '#' comments, double or single quotes, pppd's backslash
// escapes (octal, hexadecimal, \n and the like).
std::vector<std::string> splitOptionsFile(const std::string &text);
