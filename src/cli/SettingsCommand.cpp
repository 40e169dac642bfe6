/*
 * Lists the advanced options and the DNS choice, or changes them from the NAME VALUE pairs after
 * the word set. One table ties each stored name to a member of AdvancedOptions, and both the
 * listing and the editing go through it. New values first go into the loaded form, and confirm()
 * is called once, after the last pair. A wrong name or switch value therefore ends the command
 * with the earlier pairs unconfirmed too.
 */
#include "app/CommandOptions.h"
#include "cli/CliContext.h"
#include "cli/CliLogin.h"
#include "cli/Commands.h"
#include "settings/AdvancedSettings.h"
#include "settings/Settings.h"

#include <optional>

namespace {

// The options in the order the settings window shows them, named as they are stored.
struct OptionField {
    // A row fills one name and the matching member pointer: flagName with flag for a switch,
    // textName with text for a text. The other pair stays empty and null, and the code below tells
    // the two sorts apart by that.
    std::optional<Settings::Flag> flagName;
    std::optional<Settings::Text> textName;
    bool AdvancedOptions::*flag;
    QString AdvancedOptions::*text;

    QString name() const { return flagName ? Settings::valueName(*flagName) : Settings::valueName(*textName); }
};

// A row here is enough to make an option both listed and settable; the order of the rows is the
// order of the listing.
const OptionField fields[] = {
    {Settings::Flag::shortcutkeycheck, {}, &AdvancedOptions::shortcutkeycheck, nullptr},
    {{}, Settings::Text::shortcutname, nullptr, &AdvancedOptions::shortcutname},
    {Settings::Flag::shortcutdelcheck, {}, &AdvancedOptions::shortcutdelcheck, nullptr},
    {Settings::Flag::aclcheck, {}, &AdvancedOptions::aclcheck, nullptr},
    {{}, Settings::Text::acltime, nullptr, &AdvancedOptions::acltime},
    {Settings::Flag::acldelcheck, {}, &AdvancedOptions::acldelcheck, nullptr},
    {Settings::Flag::redialcheck, {}, &AdvancedOptions::redialcheck, nullptr},
    {{}, Settings::Text::redialtime, nullptr, &AdvancedOptions::redialtime},
    {Settings::Flag::stoplocalcheck, {}, &AdvancedOptions::stoplocalcheck, nullptr},
    {Settings::Flag::taskmincheck, {}, &AdvancedOptions::taskmincheck, nullptr},
    {Settings::Flag::ipv6block, {}, &AdvancedOptions::ipv6block, nullptr},
    {Settings::Flag::killswitch, {}, &AdvancedOptions::killswitch, nullptr},
};

// The comparison is exact, with case. The two DNS names are not in the table, so the caller must
// handle them before it takes null for an unknown setting.
const OptionField *fieldNamed(const QString &name)
{
    for (const OptionField &f : fields) {
        if (name == f.name())
            return &f;
    }
    return nullptr;
}

// Only these lower-case spellings count. Anything else, such as ON or an empty text, gives
// nullopt, which the caller can tell from a plain off.
std::optional<bool> switchValue(const QString &value)
{
    if (value == QLatin1String("on") || value == QLatin1String("1") || value == QLatin1String("true"))
        return true;
    if (value == QLatin1String("off") || value == QLatin1String("0") || value == QLatin1String("false"))
        return false;
    return std::nullopt;
}

// The DNS choice of the window's DNS group: one of its options by name, and the custom list.
const QString dnsName = QStringLiteral("dns");
const QString dnsiptxtName = QStringLiteral("dnsiptxt");

QString dnsNames()
{
    QStringList names;
    for (DnsOption option : allDnsOptions)
        names << dnsOptionName(option);
    return names.join(QStringLiteral(", "));
}

void print(QTextStream &out, const AdvancedSettings &form)
{
    const AdvancedOptions &o = form.options;
    // The negative width pads the name on the right to 17 characters, so the values line up in one
    // column.
    const auto line = [&out](const QString &name, const QString &value) {
        out << QStringLiteral("%1 %2\n").arg(name, -17).arg(value);
    };
    for (const OptionField &f : fields)
        line(f.name(), f.flag ? QString::fromLatin1(o.*f.flag ? "on" : "off") : o.*f.text);
    line(dnsName, dnsOptionName(form.dnsOption));
    line(dnsiptxtName, form.dnsiptxt);
}

} // namespace

int runSettingsCommand(CliContext &context, const QStringList &arguments)
{
    // A copy, because the options are taken out of it and the word set is removed further down.
    QStringList args = arguments;
    QString error;
    const auto given = CommandOptions::take(args, {}, {QStringLiteral("--lang")}, &error);
    if (!given)
        return context.usageError(error);
    std::optional<int> langItem;
    if (given->has(QStringLiteral("--lang"))) {
        langItem = cliLanguageItem(given->value(QStringLiteral("--lang")), &error);
        if (!langItem)
            return context.usageError(error);
    }
    if (!args.isEmpty() && args.first() != QLatin1String("set"))
        return context.usageError(QStringLiteral("settings takes no argument but \"set NAME VALUE...\""));
    EngineAssembly &engine = context.engine();
    // Messages in the language asked for, else in the one the login window remembered.
    if (langItem) {
        engine.app().applyLanguage(*langItem);
    } else {
        bool numeric = false;
        // toInt() also gives 0 for text that is no number, so numeric must be checked, or an empty
        // setting would select item 0.
        const int item = engine.settings().text(Settings::Text::savelang).toInt(&numeric);
        if (numeric)
            engine.app().applyLanguage(item);
    }

    // The running client holds the hot key and the DNS state; this command only edits the options.
    const std::unique_ptr<AdvancedSettings> form = engine.newAdvancedSettings(false);
    // Loading comes before the pairs are applied, so options the user does not name keep their
    // loaded values.
    form->load();
    if (args.isEmpty()) {
        print(context.out, *form);
        return 0;
    }
    args.removeFirst(); // "set"
    // An even count keeps args[i + 1] inside the list: "killswitch on aclcheck" leaves three words
    // and is refused, as is set alone.
    if (args.isEmpty() || args.size() % 2 != 0)
        return context.usageError(QStringLiteral("settings set needs NAME VALUE pairs"));
    // Pairs are applied in order, so the last value wins when a name is given twice.
    for (qsizetype i = 0; i < args.size(); i += 2) {
        if (args[i] == dnsName) {
            const std::optional<DnsOption> option = dnsOptionNamed(args[i + 1]);
            if (!option)
                return context.usageError(
                    QStringLiteral("dns takes one of %1, not \"%2\"").arg(dnsNames(), args[i + 1]));
            form->dnsOption = *option;
            continue;
        }
        if (args[i] == dnsiptxtName) {
            form->dnsiptxt = args[i + 1];
            continue;
        }
        const OptionField *f = fieldNamed(args[i]);
        if (!f)
            return context.usageError(QStringLiteral("unknown setting \"%1\"").arg(args[i]));
        if (f->text) {
            form->options.*f->text = args[i + 1];
            continue;
        }
        const std::optional<bool> on = switchValue(args[i + 1]);
        if (!on)
            return context.usageError(QStringLiteral("%1 takes on or off, not \"%2\"").arg(args[i], args[i + 1]));
        form->options.*f->flag = *on;
    }
    // The window's checks and messages; a refusal saves nothing.
    if (!form->confirm())
        return 1;
    print(context.out, *form);
    return 0;
}
