#pragma once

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
    // After a connection came up; clientAddress is the tunnel's own address ("" when unknown).
    void applyPresetAfterConnect(const QString &clientAddress);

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
    bool writeNameServers(const QString &adapter, const QString &list);

    NetworkAdapters &m_adapters;
    RouteManager &m_routes;
    NetworkJournal *m_journal;
    QString m_gwipdef;
    QString m_localadapter;
    QString m_localdns;
    QString m_localdnskind;
    QString m_dnschanged;
    QString m_presetdns;
};
