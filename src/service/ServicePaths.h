#pragma once

#include <QString>

// Addresses of the service's scripts: "http://" + host + "/sysadmin/useradmin/" + script.
namespace ServicePaths {

inline constexpr char netcheck[] = "netcheckkelvo20204";
inline constexpr char usercheck[] = "usercheckkelvo20204";
inline constexpr char datecheck[] = "datecheckkelvo20204";
inline constexpr char vpnlist[] = "vpnlistkelvo20204";
inline constexpr char flushvpnlist[] = "flushvpnlistkelvo20204";
inline constexpr char statuscheck[] = "statuscheckkelvo20204";
inline constexpr char ipshow[] = "ipshowkelvo20204";
inline constexpr char ipcheck[] = "ipcheckkelvo20204";
inline constexpr char mypassSave[] = "mypass_savekelvo20204";

// "_en" in English mode (2), "_tw" in Traditional mode (3), nothing otherwise.
QString variant(int langmode);

// The script without a language variant.
QString address(const QString &host, const char *script);
// The script in the user's language (credential and expiry checks, both line lists).
QString variantAddress(const QString &host, const char *script, int langmode);

} // namespace ServicePaths
