/*
 * Lays out four caption and edit rows with two buttons and ties them to a PasswordChangeFlow that
 * does the actual work. Typing copies the text into the flow's fields, the first button calls
 * submit(), and the flow answers through signals that close the dialog, disable that button while
 * it works, or move the focus. Captions are read from the flow when the window is shown, not in
 * the constructor. The flow is held by reference and must outlive the window.
 */
#include "account/ui/PasswordWindow.h"

#include "account/PasswordChangeFlow.h"
#include "views/WindowLook.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

PasswordWindow::PasswordWindow(PasswordChangeFlow &flow, QWidget *parent)
    : QDialog(parent)
    , m_flow(flow)
{
    setObjectName(QStringLiteral("Form4"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint |
                   Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFont(WindowLook::baseFont());
    WindowLook::fixClientSize(this, {290, 181});

    static const char *const labelNames[] = {"sLabel1", "sLabel2", "sLabel3", "sLabel4"};
    static const char *const editNames[] = {"UserID", "Upassword", "Upassword1", "Upassword2"};
    // Row i starts at y = 14 + 32 * i, so the last row (i = 3) starts at 110 and ends at 134, ten
    // pixels above the buttons. Row 0 (UserID) stays readable; the other three hide what is typed.
    for (int i = 0; i < 4; ++i) {
        auto *label = new QLabel(this);
        label->setObjectName(QLatin1String(labelNames[i]));
        label->setGeometry(6, 14 + i * 32, 108, 24);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(editNames[i]));
        edit->setGeometry(120, 14 + i * 32, 156, 24);
        if (i > 0)
            edit->setEchoMode(QLineEdit::Password);
        m_labels << label;
        m_edits << edit;
    }
    connect(m_edits[0], &QLineEdit::textChanged, this, [this](const QString &t) { m_flow.UserID = t; });
    connect(m_edits[1], &QLineEdit::textChanged, this, [this](const QString &t) { m_flow.Upassword = t; });
    connect(m_edits[2], &QLineEdit::textChanged, this, [this](const QString &t) { m_flow.Upassword1 = t; });
    connect(m_edits[3], &QLineEdit::textChanged, this, [this](const QString &t) { m_flow.Upassword2 = t; });

    m_submit = new QPushButton(this);
    m_submit->setObjectName(QStringLiteral("sButton1"));
    m_submit->setGeometry(56, 144, 84, 28);
    m_submit->setProperty("accent", true);
    m_submit->setDefault(true);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("sButton2"));
    m_cancel->setGeometry(152, 144, 84, 28);
    connect(m_submit, &QPushButton::clicked, this, [this] { m_flow.submit(); });
    connect(m_cancel, &QPushButton::clicked, &m_flow, &PasswordChangeFlow::cancel);
    // accept() runs whatever made the flow ask for the close, so the dialog's result code does not
    // tell whether the password was changed.
    connect(&m_flow, &PasswordChangeFlow::closeRequested, this, &QDialog::accept);
    connect(&m_flow, &PasswordChangeFlow::workingChanged, m_submit, [this](bool working) {
        m_submit->setEnabled(!working);
    });
    // The enum value is used directly as a row index: Field must follow the order of m_edits and
    // stay within 0 to 3.
    connect(&m_flow, &PasswordChangeFlow::focusRequested, this,
            [this](PasswordChangeFlow::Field f) { m_edits[int(f)]->setFocus(Qt::OtherFocusReason); });
}

void PasswordWindow::showEvent(QShowEvent *event)
{
    const Captions c = m_flow.captions();
    setWindowTitle(c.value(u"window"_qs));
    static const char *const labelNames[] = {"sLabel1", "sLabel2", "sLabel3", "sLabel4"};
    for (int i = 0; i < 4; ++i)
        m_labels[i]->setText(c.value(QLatin1String(labelNames[i])));
    m_submit->setText(c.value(u"sButton1"_qs));
    m_cancel->setText(c.value(u"sButton2"_qs));
    QDialog::showEvent(event);
    WindowLook::centre(this);
}
