/*
 * Keeps two copies of the options: what the run uses and what the store was last known to hold.
 * Comparing a fresh read with the second copy shows which options changed elsewhere, and only
 * those are taken into the first. Confirmed edits go to the store and the run by the same
 * field-by-field merge.
 */
#include "settings/RunOptions.h"

#include "settings/HiveWatch.h"
#include "settings/SettingsLog.h"

RunOptions::RunOptions(Settings &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
{
}

// Defined here because unique_ptr needs the complete HiveWatch to delete it.
RunOptions::~RunOptions() = default;

AdvancedOptions RunOptions::load(OptionGroups *read)
{
    if (m_loaded) {
        reread();
        if (read)
            *read = {};
        return m_run;
    }
    OptionGroups groups;
    m_run = m_settings.loadAdvancedOptions(&groups);
    m_stored = m_run;
    m_storedDns = m_settings.loadDnsPreset();
    m_loaded = true;
    if (read)
        *read = groups;
    return m_run;
}

bool RunOptions::confirm(const AdvancedOptions &opened, const AdvancedOptions &confirmed)
{
    // Without this, the first later load() would replace the run's options, including any the
    // store failed to keep.
    if (!m_loaded)
        load();
    const QList<AdvancedOptions::Field> changed = confirmed.differencesFrom(opened);
    const bool saved = m_settings.saveAdvancedOptions(confirmed, changed);
    if (saved)
        m_stored.take(confirmed, changed);
    else
        qCDebug(lcSettings) << "the advanced options were not all saved; they apply to this run";
    // Taken even after a failed save. As m_stored then stays behind, a later reread() sees the
    // store unchanged for an unsaved option and leaves the run's value in place.
    m_run.take(confirmed, changed);
    return saved;
}

void RunOptions::dnsPresetSaved(const Settings::DnsPreset &preset)
{
    m_storedDns = preset;
}

void RunOptions::reread()
{
    if (!m_loaded) {
        load();
        return;
    }
    OptionGroups read;
    const AdvancedOptions stored = m_settings.loadAdvancedOptions(&read);
    // A group that could not be read says nothing about what changed.
    QList<AdvancedOptions::Field> changedInStore;
    for (const AdvancedOptions::Field field : stored.differencesFrom(m_stored)) {
        if (read.holds(field))
            changedInStore << field;
    }
    m_stored.take(stored, changedInStore);
    const AdvancedOptions before = m_run;
    m_run.take(stored, changedInStore);
    // Compared with the run, not the store: an option the run already holds with the new value is
    // not announced.
    const QList<AdvancedOptions::Field> changed = m_run.differencesFrom(before);
    if (!changed.isEmpty())
        Q_EMIT changedOutside(changed);

    const Settings::DnsPreset dns = m_settings.loadDnsPreset();
    if (dns.selectdnsindex != m_storedDns.selectdnsindex || dns.selectdnsvalue != m_storedDns.selectdnsvalue) {
        // Updated before the signal, so a reread() from a connected slot does not announce the
        // same preset again.
        m_storedDns = dns;
        Q_EMIT dnsPresetChangedOutside(dns);
    }
}

void RunOptions::watch(const QString &hiveFile)
{
    if (hiveFile.isEmpty() || m_watch)
        return;
    // The baseline must exist before watching starts, so that the first event has something to be
    // compared with.
    if (!m_loaded)
        load();
    m_watch = std::make_unique<HiveWatch>(hiveFile);
    connect(m_watch.get(), &HiveWatch::changed, this, &RunOptions::reread);
}
