/*
 * Turns a pppd argument list into a PppOptions, stopping at the first word it cannot accept. Words
 * are handled strictly in order, and a "file" option splits the named file into words and parses
 * them recursively into the same result, so files and command line share one state. The splitter
 * applies the quoting and backslash rules to file text only; command-line arguments are taken as
 * they come. A failure shows up as a non-empty error, beside whatever was parsed before it.
 */
#include "PppOptionParser.h"

#include <cctype>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace {

const std::set<std::string> kFlags = {
    "nodetach",    "noauth",      "auth",          "refuse-pap",     "refuse-chap",     "refuse-mschap",
    "refuse-eap",  "refuse-mschap-v2", "require-mppe", "require-mppe-128", "require-mppe-40", "nomppe-stateful", "nomppe",
    "nobsdcomp",   "nodeflate",   "noipdefault",   "nodefaultroute", "defaultroute",    "replacedefaultroute",
    "debug",       "persist",     "noccp",         "novj",           "usepeerdns",      "lock",
    "passive"};
const std::set<std::string> kWithArgument = {"file",     "plugin",           "pty",              "user",
                                              "password", "linkname",         "ipparam",          "ip-up-script",
                                              "ip-down-script", "lcp-echo-interval", "lcp-echo-failure", "name",
                                              "remotename", "mtu",            "mru",              "logfile"};
// Options a plugin adds, and the plugin that adds them.
const std::map<std::string, std::string> kPluginOptions = {{"passwordfd", "passwordfd.so"}};
const std::set<std::string> kKnownPlugins = {"passwordfd.so", "pppol2tp.so"};

// Returns false with out.error set at the first bad word. depth counts the option files being read
// around these words, 0 for the command line.
bool parseInto(PppOptions &out, const std::vector<std::string> &words, int depth)
{
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string &word = words[i];
        // Only the first /dev/ word becomes the device; a second one falls through to the checks
        // below and ends as an unrecognized option.
        if (word.rfind("/dev/", 0) == 0 && out.device.empty()) {
            out.device = word;
            continue;
        }
        if (kFlags.count(word)) {
            out.flags.push_back(word);
            continue;
        }
        std::string plugin;
        const auto pluginOption = kPluginOptions.find(word);
        if (pluginOption != kPluginOptions.end()) {
            // The plugin must already have been seen, so "plugin passwordfd.so passwordfd 3"
            // parses while the reverse order fails. A plugin loaded inside an options file counts
            // too, since out is shared.
            if (std::find(out.plugins.begin(), out.plugins.end(), pluginOption->second) == out.plugins.end()) {
                out.error = "unrecognized option '" + word + "'";
                return false;
            }
        } else if (!kWithArgument.count(word)) {
            out.error = "unrecognized option '" + word + "'";
            return false;
        }
        if (i + 1 >= words.size()) {
            out.error = "option '" + word + "' requires an argument";
            return false;
        }
        const std::string &argument = words[++i];
        if (word == "file") {
            std::ifstream in(argument);
            // The depth limit ends a file that includes itself: files nested five deep are read, a
            // sixth is refused with the same message as an unreadable one.
            if (!in || depth > 4) {
                out.error = "Can't open options file " + argument;
                return false;
            }
            std::stringstream text;
            text << in.rdbuf();
            // The file's words take effect at this position, so an option after "file" on the
            // command line replaces the value the file gave.
            if (!parseInto(out, splitOptionsFile(text.str()), depth + 1))
                return false;
            continue;
        }
        if (word == "plugin") {
            if (!kKnownPlugins.count(argument)) {
                out.error = "Couldn't load plugin " + argument;
                return false;
            }
            out.plugins.push_back(argument);
            continue;
        }
        out.values[word] = argument;
    }
    return true;
}

} // namespace

bool PppOptions::has(const std::string &flag) const
{
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

std::string PppOptions::value(const std::string &name) const
{
    const auto it = values.find(name);
    return it == values.end() ? std::string() : it->second;
}

namespace {

// One backslash escape as pppd reads it, starting at text[i] (the character after the backslash):
// \ddd (up to three octal digits), \xhh (up to two hex digits), \a \b \f \n \r \s \t, or the
// character itself. i ends on the escape's last character.
char unescape(const std::string &text, size_t &i)
{
    const char c = text[i];
    const auto octal = [](char d) { return d >= '0' && d <= '7'; };
    if (octal(c)) {
        int value = 0;
        // Digits accumulate in base 8: \101 gives 1, 8, then 65, which is 'A'.
        for (int n = 0; n < 3 && i < text.size() && octal(text[i]); ++n, ++i)
            value = value * 8 + (text[i] - '0');
        // The loop stops one past the last digit; stepping back keeps the contract that i ends on
        // the escape's last character.
        --i;
        return char(value);
    }
    if (c == 'x') {
        int value = 0;
        // Looks one character ahead, so i never passes the last digit used. \x41 gives 4 * 16 + 1
        // = 65, and \x with no digit after it gives a zero byte.
        for (int n = 0; n < 2 && i + 1 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])); ++n) {
            const char h = text[++i];
            value = value * 16 + (std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : std::tolower(h) - 'a' + 10);
        }
        return char(value);
    }
    switch (c) {
    case 'a': return '\a';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 's': return ' ';
    case 't': return '\t';
    default: return c;
    }
}

} // namespace

std::vector<std::string> splitOptionsFile(const std::string &text)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A '#' starts a comment only between words; in a#b it is an ordinary character.
        if (c == '#' && !inWord) {
            while (i < text.size() && text[i] != '\n')
                ++i;
            continue;
        }
        if (c == '"' || c == '\'') {
            // Set even before any character is read, so "" yields an empty word. Quotes do not end
            // a word either: ab"c d"e becomes the one word abc de.
            inWord = true;
            for (++i; i < text.size() && text[i] != c; ++i) {
                if (text[i] == '\\' && i + 1 < text.size()) {
                    ++i;
                    word += unescape(text, i);
                    continue;
                }
                word += text[i];
            }
            continue;
        }
        if (c == '\\' && i + 1 < text.size()) {
            ++i;
            word += unescape(text, i);
            inWord = true;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
            continue;
        }
        word += c;
        inWord = true;
    }
    if (inWord)
        words.push_back(word);
    return words;
}

PppOptions parsePppOptions(const std::vector<std::string> &arguments)
{
    PppOptions options;
    // The result can be ignored because each failing path also sets options.error, which callers
    // test.
    parseInto(options, arguments, 0);
    return options;
}
