#pragma once

#include <QByteArray>
#include <QString>

// What the nftables module (libkelvo-nftables.so, see LoadableModule) offers: one batch of
// nftables' text input run as one transaction through libnftables, so that the library is loaded
// only by a program that changes the firewall itself (root, the network helper).
namespace NftablesModule {

inline constexpr const char *name = "nftables";

// Runs the commands; false with nftables' own message in *error when the batch was refused (then
// nothing of it took effect).
using Run = bool(const QByteArray &commands, QString *error);
inline constexpr const char *run = "kelvo_nftables_run";

} // namespace NftablesModule
