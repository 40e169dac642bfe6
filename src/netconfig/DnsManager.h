#pragma once

#include "netconfig/DnsInForce.h"

#include <QString>
#include <QStringList>

class NetworkAdapters;
class NetworkJournal;
class RouteManager;

// The DNS servers of the local adapter and of the tunnel: records the computer's own servers at
// first show, applies a preset list after a connect and puts the computer's own back when the
// connection ends and at shutdown.
class DnsManager
{
public:
    // journal may be null; otherwise no adapter's servers are written before the journal holds
    // what they were.
    DnsManager(NetworkAdapters &adapters, RouteManager &routes, NetworkJournal *journal);

    // First show of the main window: getlocaldns, dnschanged := "1", then the preset from the
    // user's "selectdnsindex" and "selectdnsvalue" (a null text for a value that is absent).
    void firstShow(const QString &selectdnsindex, const QString &selectdnsvalue);
    // After a connection came up: the preset when one is chosen, else the name servers the VPN
    // server handed out (tunnelServers), set on the computer's adapter and the tunnel's as the
    // preset is; where the system asks each link's servers (systemd-resolved) the tunnel's link
    // alone gets them and answers every name. Neither: the computer's own servers stay, and DNS is
    // not protected. clientAddress is the tunnel's own address ("" when unknown).
    void applyAfterConnect(const QString &clientAddress, const QStringList &tunnelServers);
    // A list chosen in the settings window, set at once on the computer's adapter and the tunnel's
    // (clientAddress: the tunnel that is up, "" when none).
    void applyChosenList(const QString &list, const QString &clientAddress);
    // Which servers are in force for the tunnel that is up (Off when none is).
    const DnsInForce &inForce() const { return m_inForce; }

    bool getlocaldns();
    void loadpresetdns(const QString &selectdnsindex, const QString &selectdnsvalue);
    // list: dotted addresses separated by ","; "aa" clears the fixed list. False when a write
    // failed (the callers ignore it).
    bool setlocaldns(const QString &list);
    bool setvpndns(const QString &list, const QString &clientAddress);
    void restorelocaldns();

    QString gwipdef() const { return m_gwipdef; }
    QString localadapter() const { return m_localadapter; }
    QString localdns() const { return m_localdns; }
    QString localdnskind() const { return m_localdnskind; }
    QString dnschanged() const { return m_dnschanged; }
    QString presetdns() const { return m_presetdns; }

private:
    bool writeNameServers(const QString &adapter, const QString &list, bool tunnel);
    // The adapter that carries the tunnel's own address; "" when none does.
    QString tunnelAdapter(const QString &clientAddress);

    NetworkAdapters &m_adapters;
    RouteManager &m_routes;
    NetworkJournal *m_journal;
    QString m_gwipdef;
    QString m_localadapter;
    QString m_localdns;
    QString m_localdnskind;
    QString m_dnschanged;
    QString m_presetdns;
    DnsInForce m_inForce;
};
