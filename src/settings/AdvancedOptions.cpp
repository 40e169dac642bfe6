/*
 * Lets the options be handled one at a time by Field instead of by member name. A single table
 * ties each Field to its member, and the list of fields, the getters, the comparison and the
 * copying all go through it. Only OptionGroups::holds keeps its own mapping, from a field to its
 * settings group.
 */
#include "settings/AdvancedOptions.h"

namespace {

using Field = AdvancedOptions::Field;

struct FieldMember {
    // Exactly one of the two pointers is set in each row; the null one tells the kind of the
    // option.
    Field field;
    bool AdvancedOptions::*flag;
    QString AdvancedOptions::*text;
};

// A new option needs a row here as well as its member and its Field, or memberOf finds nothing for
// it. The row order becomes the order of allFields and of differencesFrom.
const FieldMember members[] = {
    {Field::shortcutkeycheck, &AdvancedOptions::shortcutkeycheck, nullptr},
    {Field::shortcutname, nullptr, &AdvancedOptions::shortcutname},
    {Field::shortcutdelcheck, &AdvancedOptions::shortcutdelcheck, nullptr},
    {Field::aclcheck, &AdvancedOptions::aclcheck, nullptr},
    {Field::acltime, nullptr, &AdvancedOptions::acltime},
    {Field::acldelcheck, &AdvancedOptions::acldelcheck, nullptr},
    {Field::redialcheck, &AdvancedOptions::redialcheck, nullptr},
    {Field::redialtime, nullptr, &AdvancedOptions::redialtime},
    {Field::taskmincheck, &AdvancedOptions::taskmincheck, nullptr},
    {Field::stoplocalcheck, &AdvancedOptions::stoplocalcheck, nullptr},
    {Field::ipv6block, &AdvancedOptions::ipv6block, nullptr},
    {Field::killswitch, &AdvancedOptions::killswitch, nullptr},
};

const FieldMember &memberOf(Field field)
{
    for (const FieldMember &m : members) {
        if (m.field == field)
            return m;
    }
    // Reaching this is undefined behaviour, not an error that can be caught, so the table has to
    // cover every Field.
    Q_UNREACHABLE();
}

bool same(const AdvancedOptions &a, const AdvancedOptions &b, const FieldMember &m)
{
    return m.flag ? a.*m.flag == b.*m.flag : a.*m.text == b.*m.text;
}

} // namespace

const QList<AdvancedOptions::Field> AdvancedOptions::allFields = [] {
    QList<Field> fields;
    for (const FieldMember &m : members)
        fields << m.field;
    return fields;
}();

bool AdvancedOptions::isFlag(Field field)
{
    return memberOf(field).flag != nullptr;
}

bool AdvancedOptions::flag(Field field) const
{
    const FieldMember &m = memberOf(field);
    // Asking for a text option here gives false; text() likewise gives an empty string for a
    // switch.
    return m.flag && this->*m.flag;
}

QString AdvancedOptions::text(Field field) const
{
    const FieldMember &m = memberOf(field);
    return m.text ? this->*m.text : QString();
}

QList<AdvancedOptions::Field> AdvancedOptions::differencesFrom(const AdvancedOptions &other) const
{
    QList<Field> fields;
    for (const FieldMember &m : members) {
        if (!same(*this, other, m))
            fields << m.field;
    }
    return fields;
}

void AdvancedOptions::take(const AdvancedOptions &other, const QList<Field> &fields)
{
    for (const Field field : fields) {
        const FieldMember &m = memberOf(field);
        if (m.flag)
            this->*m.flag = other.*m.flag;
        else
            this->*m.text = other.*m.text;
    }
}

// There is no default case, so a compiler that checks switches over enums can point out a Field
// left without a group.
bool OptionGroups::holds(AdvancedOptions::Field field) const
{
    switch (field) {
    case Field::shortcutkeycheck:
    case Field::shortcutname:
    case Field::shortcutdelcheck:
        return hotKey;
    case Field::aclcheck:
    case Field::acltime:
    case Field::acldelcheck:
        return autoChange;
    case Field::redialcheck:
    case Field::redialtime:
        return redial;
    case Field::taskmincheck:
    case Field::stoplocalcheck:
    case Field::ipv6block:
    case Field::killswitch:
        return other;
    }
    return false;
}
