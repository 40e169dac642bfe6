#pragma once

#include "settings/AdvancedOptions.h"
#include "settings/Settings.h"

#include <QObject>

#include <memory>
#include <optional>

class HiveWatch;

// The advanced options as one program run holds them, shared by its hidden settings instance,
// every settings window it opens and the command that edits them. The store is read the first
// time; afterwards a confirmed window writes only the options the user changed (and the run takes
// them, even where the store could not keep them), and every look at the store takes in the
// options another program changed there since (kelvo-cli settings while kelvo runs): one option's
// change never brings back another's old value.
class RunOptions : public QObject
{
    Q_OBJECT
public:
    explicit RunOptions(Settings &settings, QObject *parent = nullptr);
    ~RunOptions() override;

    // The options of the run, after a look at the store. read, when given, says which groups of
    // the store came through whole at the first read (all of them afterwards: the run holds
    // every option from then on).
    AdvancedOptions load(OptionGroups *read = nullptr);
    // As the run holds them now, without looking at the store.
    const AdvancedOptions &current() const { return m_run; }
    // A window's OK: the options that differ between what it opened with and what it confirms
    // are written and taken into the run. False when the store did not keep them all.
    bool confirm(const AdvancedOptions &opened, const AdvancedOptions &confirmed);
    // Looks at the store again and takes in what another program changed there.
    void reread();
    // From now on the store's file is watched and looked at shortly after every change.
    void watch(const QString &hiveFile);

    // A window of this run saved its DNS choice (not another program's change).
    void dnsPresetSaved(const Settings::DnsPreset &preset);

Q_SIGNALS:
    // Another program changed these options in the store; the run now holds its values.
    void changedOutside(const QList<AdvancedOptions::Field> &fields);
    // Another program changed the preset DNS choice in the store.
    void dnsPresetChangedOutside(const Settings::DnsPreset &preset);

private:
    Settings &m_settings;
    bool m_loaded = false;
    AdvancedOptions m_run;
    // The store as this run last read or wrote it: what differs from it was changed by another.
    AdvancedOptions m_stored;
    Settings::DnsPreset m_storedDns;
    std::unique_ptr<HiveWatch> m_watch;
};
