/*
 * Builds the advanced settings window at fixed coordinates and binds its option controls to the
 * AdvancedSettings form. What the user enters goes straight into the form's variables; refresh(),
 * run on the form's changed signal, carries values, captions and group states back to the
 * controls. The constructor and its helpers register controls in m_captioned, m_groups and
 * m_showValues, and refresh() walks these. OK and Cancel only call the form, which closes the
 * window through closeRequested.
 */
#include "settings/ui/SettingsWindow.h"

#include "settings/AdvancedSettings.h"
#include "views/WindowLook.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using WindowLook::place;

namespace {

// The caption broken into lines that fit the width (at blanks where there are any, else anywhere,
// as Chinese text breaks): a long check box caption takes two lines instead of being cut off.
QString fitted(const QString &text, const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    QStringList lines;
    QString line;
    for (QChar c : text) {
        // The test for an empty line lets a character wider than the whole width stand on its own;
        // without it an empty line would be added first.
        if (!line.isEmpty() && metrics.horizontalAdvance(line + c) > width) {
            // Breaks at the last blank and carries the rest over. If "stop local" is full and "n"
            // comes next, the blank is at 4: "stop" is finished and "local" starts the next line,
            // which becomes "localn". When the new character is itself a blank, the whole line is
            // complete and is taken as it is.
            const qsizetype blank = line.lastIndexOf(u' ');
            if (blank > 0 && c != u' ') {
                lines << line.left(blank);
                line = line.mid(blank + 1);
            } else {
                lines << line;
                line.clear();
            }
            // The line break replaces this blank, which would otherwise indent the next line.
            if (c == u' ')
                continue;
        }
        line += c;
    }
    lines << line;
    return lines.join(u'\n');
}

} // namespace

SettingsWindow::SettingsWindow(AdvancedSettings &form, bool connected, QWidget *parent)
    : QDialog(parent)
    , m_form(form)
    , m_connected(connected)
{
    setObjectName(QStringLiteral("Form7"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setFont(WindowLook::baseFont());
    WindowLook::fixClientSize(this, {644, 505});
    // The handlers below keep pointers and references into this object, not copies, so the form
    // must outlive the window.
    AdvancedOptions &o = m_form.options;

    // Hot key, top left.
    QGroupBox *hotKey = group("sGroupBox2", {8, 4, 310, 112});
    check(hotKey, "shortcutkeycheck", {12, 22, 170, 22}, &o.shortcutkeycheck);
    auto *name = place(new QComboBox(hotKey), "shortcutname", {190, 21, 90, 24});
    name->setEditable(true);
    name->addItems(AdvancedSettings::hotKeyNames);
    // Comes after addItems, since filling an empty combo box selects its first entry and would
    // replace the stored name in the edit field. The connection follows later still, so filling
    // the list does not write to the option.
    name->setEditText(o.shortcutname);
    connect(name, &QComboBox::editTextChanged, this, [&o](const QString &t) { o.shortcutname = t; });
    m_showValues.push_back([name, &o] {
        // Setting the text again would move the cursor while the user types, so it is done only on
        // a real difference.
        if (name->currentText() != o.shortcutname)
            name->setEditText(o.shortcutname);
    });
    check(hotKey, "shortcutdelcheck", {12, 46, 292, 34}, &o.shortcutdelcheck);
    // Not entered in m_captioned: its text comes from hotKeyNote() and is set separately in
    // refresh().
    m_hotKeyNote = place(new QLabel(hotKey), "hotkeynote", {12, 80, 292, 30});
    m_hotKeyNote->setWordWrap(true);
    m_hotKeyNote->setProperty("info", true);

    // Automatic change, below it.
    QGroupBox *autoChange = group("sGroupBox1", {8, 120, 310, 112});
    check(autoChange, "aclcheck", {12, 22, 280, 22}, &o.aclcheck);
    m_captioned.insert(u"sLabel1"_qs, place(new QLabel(autoChange), "sLabel1", {12, 48, 100, 24}));
    edit(autoChange, "acltime", {116, 48, 70, 24}, &o.acltime);
    m_captioned.insert(u"sLabel2"_qs, place(new QLabel(autoChange), "sLabel2", {192, 48, 60, 24}));
    check(autoChange, "acldelcheck", {12, 74, 292, 34}, &o.acldelcheck);

    // Redial, top right.
    QGroupBox *redial = group("sGroupBox3", {326, 4, 310, 112});
    check(redial, "redialcheck", {12, 22, 280, 22}, &o.redialcheck);
    m_captioned.insert(u"sLabel3"_qs, place(new QLabel(redial), "sLabel3", {12, 54, 110, 24}));
    edit(redial, "redialtime", {126, 54, 70, 24}, &o.redialtime);
    m_captioned.insert(u"sLabel4"_qs, place(new QLabel(redial), "sLabel4", {202, 54, 60, 24}));

    // Other, below it.
    QGroupBox *other = group("sGroupBox4", {326, 120, 310, 112});
    check(other, "stoplocalcheck", {12, 22, 292, 34}, &o.stoplocalcheck);
    check(other, "taskmincheck", {12, 62, 292, 22}, &o.taskmincheck);

    // DNS, below both.
    QGroupBox *dns = group("sGroupBox5", {8, 236, 628, 136});
    auto *choice = new QButtonGroup(this);
    int row = 0;
    for (DnsOption option : allDnsOptions) {
        const QString control = dnsOptionControl(option);
        // Rows are 16 apart, starting at 18: row 0 is at 18, row 6 at 114.
        auto *radio = place(new QRadioButton(dns), control.toLatin1().constData(), {12, 18 + row * 16, 420, 16});
        radio->setChecked(option == m_form.dnsOption);
        choice->addButton(radio);
        // toggled also fires for the button being switched off; without the test that button could
        // store its own option over the new choice.
        connect(radio, &QRadioButton::toggled, this, [this, option](bool on) {
            if (on)
                m_form.dnsOption = option;
        });
        m_captioned.insert(control, radio);
        ++row;
    }
    // The top is 18 + 96 - 2 = 112, which centres the 20-high edit on the 16-high row starting at
    // 114. refresh() sets the final horizontal position.
    m_custom = edit(dns, "dnsiptxt", {130, 18 + 6 * 16 - 2, 300, 20}, &m_form.dnsiptxt);

    // Leak protection, below the DNS group.
    QGroupBox *protection = group("sGroupBox6", {8, 376, 628, 86});
    check(protection, "ipv6block", {12, 20, 600, 20}, &o.ipv6block);
    check(protection, "killswitch", {12, 42, 600, 20}, &o.killswitch);
    auto *killSwitchNote = place(new QLabel(protection), "killswitchnote", {30, 62, 590, 20});
    killSwitchNote->setProperty("info", true);
    m_captioned.insert(u"killswitchnote"_qs, killSwitchNote);

    auto *ok = place(new QPushButton(this), "sButton1", {222, 470, 92, 28});
    ok->setProperty("accent", true);
    ok->setDefault(true);
    auto *cancel = place(new QPushButton(this), "sButton2", {330, 470, 92, 28});
    m_captioned.insert(u"sButton1"_qs, ok);
    m_captioned.insert(u"sButton2"_qs, cancel);
    // The buttons do not close the window themselves, so the form can keep it open. Closing
    // through the form ends in accept() whatever led to it, so the dialog's result does not tell
    // the buttons apart.
    connect(ok, &QPushButton::clicked, &m_form, &AdvancedSettings::confirm);
    connect(cancel, &QPushButton::clicked, &m_form, &AdvancedSettings::cancel);
    connect(&m_form, &AdvancedSettings::closeRequested, this, &QDialog::accept);
    connect(&m_form, &AdvancedSettings::changed, this, &SettingsWindow::refresh);

    const Captions hints = AdvancedSettings::hints();
    // The lookup goes by object name, so every key in hints() must name a control that exists by
    // now; this loop has to stay after all the controls are created.
    for (auto it = hints.cbegin(); it != hints.cend(); ++it)
        findChild<QWidget *>(it.key())->setToolTip(it.value());
}

// Registers the box twice: m_groups drives its visibility and enabling, m_captioned its title.
QGroupBox *SettingsWindow::group(const char *name, const QRect &geometry)
{
    auto *box = place(new QGroupBox(this), name, geometry);
    m_groups.insert(QLatin1String(name), box);
    m_captioned.insert(QLatin1String(name), box);
    return box;
}

// value must stay valid as long as the window. When refresh() changes the box, toggled writes the
// same value back, and an unchanged state emits nothing, so the two directions do not chase each
// other.
QCheckBox *SettingsWindow::check(QWidget *parent, const char *name, const QRect &geometry, bool *value)
{
    auto *box = place(new QCheckBox(parent), name, geometry);
    box->setChecked(*value);
    connect(box, &QCheckBox::toggled, this, [value](bool on) { *value = on; });
    m_showValues.push_back([box, value] { box->setChecked(*value); });
    m_captioned.insert(QLatin1String(name), box);
    return box;
}

QLineEdit *SettingsWindow::edit(QWidget *parent, const char *name, const QRect &geometry, QString *value)
{
    auto *line = place(new QLineEdit(parent), name, geometry);
    line->setText(*value);
    // textEdited reports the user's typing but not setText, so refreshing the field does not write
    // back to the option.
    connect(line, &QLineEdit::textEdited, this, [value](const QString &t) { *value = t; });
    m_showValues.push_back([line, value] {
        if (line->text() != *value)
            line->setText(*value);
    });
    return line;
}

void SettingsWindow::showEvent(QShowEvent *event)
{
    // Uses the connection state given at construction, even if the connection has changed since.
    m_form.show(m_connected); // FormShow: captions, visibility, disabling
    QDialog::showEvent(event);
    WindowLook::centre(this);
}

void SettingsWindow::refresh()
{
    for (const auto &show : m_showValues)
        show();
    const Captions c = m_form.captions();
    setWindowTitle(c.value(u"window"_qs));
    // The map key is also the caption key; a control whose key has no caption gets an empty text.
    // Only check boxes are wrapped, to their width less 24, so one 292 wide breaks its lines at
    // 268.
    for (auto it = m_captioned.cbegin(); it != m_captioned.cend(); ++it) {
        const QString text = c.value(it.key());
        if (auto *box = qobject_cast<QGroupBox *>(it.value()))
            box->setTitle(text);
        else if (auto *label = qobject_cast<QLabel *>(it.value()))
            label->setText(text);
        else if (auto *button = qobject_cast<QAbstractButton *>(it.value()))
            button->setText(
                qobject_cast<QCheckBox *>(button) ? fitted(text, button->fontMetrics(), button->width() - 24) : text);
    }
    // The custom address edit follows its option's caption.
    auto *customOption = findChild<QRadioButton *>(dnsOptionControl(DnsOption::custom));
    // Must follow the caption loop, because sizeHint depends on the new text. With the option at x
    // 12, a hint of 90 gives 110 and the edit stays at 130; a hint of 150 moves it to 170.
    m_custom->move(qMax(130, customOption->x() + customOption->sizeHint().width() + 8), m_custom->y());
    for (auto it = m_groups.cbegin(); it != m_groups.cend(); ++it) {
        it.value()->setVisible(m_form.isGroupVisible(it.key()));
        it.value()->setEnabled(m_form.isGroupEnabled(it.key()));
    }
    m_hotKeyNote->setText(m_form.hotKeyNote());
    m_hotKeyNote->setVisible(!m_hotKeyNote->text().isEmpty());
}
