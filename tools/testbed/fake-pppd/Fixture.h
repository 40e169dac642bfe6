#pragma once

#include <map>
#include <string>

// What the fake peer accepts and does, read from the file named by FAKE_PPPD_FIXTURE:
//   account <user> <password>     (one line per account)
//   local <address> / remote <address> / interface <name>
//   dns <address> [<address>]     (name servers handed out to a pppd run with usepeerdns)
//   fail <negotiation|no-mppe|unreachable|lns-unreachable|no-kernel>
//   log <path>                    (events appended, one a line)
struct Fixture {
    std::map<std::string, std::string> accounts;
    std::string local = "10.99.0.2";
    std::string remote = "10.99.0.1";
    std::string interfaceName = "kelvoppp0";
    std::string dns1;
    std::string dns2;
    std::string failure;
    std::string log;

    static Fixture load();
    void note(const std::string &event) const;
};
