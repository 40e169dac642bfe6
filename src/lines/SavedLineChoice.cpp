/*
 * Carries the saved area and line texts between the registry store and the program, reading or
 * writing the area before the line. Registry errors end here with a debug log entry, so callers go
 * on without handling them.
 */
#include "lines/SavedLineChoice.h"

#include "core/RegistryKey.h"
#include "core/SettingNames.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSavedChoice, "kelvo.lines.savedchoice", QtWarningMsg)

SavedLineChoice SavedLineChoice::read(RegistryStore *store)
{
    SavedLineChoice choice;
    if (!store)
        return choice;
    try {
        RegistryKey key(*store);
        key.setroot(Hive::LocalMachine);
        key.openkey(RegistryKey::machineKey, false);
        key.selectvalue(SettingNames::areaIndex);
        choice.area = key.readstr();
        key.selectvalue(SettingNames::lineIndex);
        choice.line = key.readstr();
    } catch (const RegistryError &e) {
        qCDebug(lcSavedChoice) << "reading the saved area and line stopped:" << e.what();
        // Returns a fresh choice, not the partly filled one: if the area was read but the line
        // failed, the area is dropped too, as a line index means nothing without its area.
        return {};
    }
    return choice;
}

void SavedLineChoice::write(RegistryStore *store) const
{
    if (!store)
        return;
    try {
        RegistryKey key(*store);
        key.openmachinekey();
        key.selectvalue(SettingNames::areaIndex);
        key.writestr(area);
        key.selectvalue(SettingNames::lineIndex);
        key.writestr(line);
    } catch (const RegistryError &e) {
        qCDebug(lcSavedChoice) << "saving the area and line failed:" << e.what();
    }
}
