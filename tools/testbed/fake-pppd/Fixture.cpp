/*
 * Loads the fake peer's settings from a text file into a struct whose defaults stand for whatever
 * the file leaves out, and appends event lines to the log that file names.
 */
#include "Fixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

Fixture Fixture::load()
{
    Fixture fixture;
    const char *path = std::getenv("FAKE_PPPD_FIXTURE");
    if (!path)
        return fixture;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key, a, b;
        words >> key >> a >> b;
        if (key == "account")
            fixture.accounts[a] = b;
        else if (key == "local")
            fixture.local = a;
        else if (key == "remote")
            fixture.remote = a;
        else if (key == "interface")
            fixture.interfaceName = a;
        else if (key == "dns") {
            // A line with a single address leaves b empty, and so dns2 too.
            fixture.dns1 = a;
            fixture.dns2 = b;
        } else if (key == "fail")
            fixture.failure = a;
        else if (key == "log")
            fixture.log = a;
    }
    return fixture;
}

void Fixture::note(const std::string &event) const
{
    if (log.empty())
        return;
    // Append mode keeps what earlier calls and other processes wrote.
    std::ofstream out(log, std::ios::app);
    out << event << '\n';
}
