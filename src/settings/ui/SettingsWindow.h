#pragma once

#include <QDialog>
#include <QHash>

#include <functional>
#include <vector>

class AdvancedSettings;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// `TForm7`: the advanced settings window. It binds the engine side's options, captions, group
// state and hints; connected is the main window's connection state when it was opened.
class SettingsWindow : public QDialog
{
    Q_OBJECT
public:
    SettingsWindow(AdvancedSettings &form, bool connected, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QGroupBox *group(const char *name, const QRect &geometry);
    QCheckBox *check(QWidget *parent, const char *name, const QRect &geometry, bool *value);
    QLineEdit *edit(QWidget *parent, const char *name, const QRect &geometry, QString *value);
    void refresh();

    AdvancedSettings &m_form;
    bool m_connected;
    QHash<QString, QWidget *> m_captioned;
    QHash<QString, QGroupBox *> m_groups;
    QLabel *m_hotKeyNote;
    QLineEdit *m_custom;
    // Put the options' values into the controls again (another program may change them while
    // the window is open).
    std::vector<std::function<void()>> m_showValues;
};
