#include "account/ui/LoginWindow.h"

#include "account/LoginFlow.h"
#include "views/WindowLook.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTimer>

#include <iterator>

namespace {
Q_LOGGING_CATEGORY(lcStartup, "kelvo.startup", QtWarningMsg)
}

LoginWindow::LoginWindow(LoginFlow &flow, WebPane::Fetch fetchPage, QWidget *parent,
                         const std::function<void()> &waitForFonts)
    : QDialog(parent)
    , m_flow(flow)
{
    setObjectName(QStringLiteral("frmlogin"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFont(WindowLook::baseFont());
    WindowLook::fixClientSize(this, {349, 330});

    // First the parts that measure no text: they are built while the fonts may still be being set
    // up elsewhere.
    m_wb1 = WindowLook::place(new WebPane(std::move(fetchPage), {}, this), "wb1", {0, 0, 349, 80});
    m_wb1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_group = WindowLook::place(new QGroupBox(this), "sGroupBox1", {10, 88, 329, 130});
    m_sLabel1 = WindowLook::place(new QLabel(m_group), "sLabel1", {14, 26, 74, 24});
    m_sLabel2 = WindowLook::place(new QLabel(m_group), "sLabel2", {14, 60, 74, 24});
    m_sLabel3 = WindowLook::place(new QLabel(m_group), "sLabel3", {14, 94, 74, 24});
    for (QLabel *l : {m_sLabel1, m_sLabel2, m_sLabel3})
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_lang = WindowLook::place(new QComboBox(m_group), "lang", {94, 94, 112, 24});
    m_lang->addItems(LoginFlow::languageItems);
    m_chkpass = WindowLook::place(new QCheckBox(m_group), "chkpass", {218, 96, 100, 20});

    m_login = WindowLook::place(new QPushButton(this), "btn_login", {18, 226, 150, 30});
    m_exit = WindowLook::place(new QPushButton(this), "btn_exit", {181, 226, 150, 30});
    m_login->setDefault(true);
    m_login->setProperty("accent", true);
    m_shop = WindowLook::place(new QPushButton(this), "sButton2", {18, 263, 150, 26});
    m_contact = WindowLook::place(new QPushButton(this), "sButton4", {181, 263, 150, 26});
    m_label3 = WindowLook::place(new QLabel(this), "Label3", {0, 298, 349, 32});
    m_label3->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_label3->setAlignment(Qt::AlignCenter);
    m_label3->setWordWrap(true);
    m_label3->setProperty("statusLine", true);
    // The status line repeats service answers: plain text, never markup.
    for (QLabel *l : findChildren<QLabel *>())
        l->setTextFormat(Qt::PlainText);

    // A line edit lays its text out as it is made, and the bold face is looked up by name.
    if (waitForFonts)
        waitForFonts();
    m_user = WindowLook::place(new QLineEdit(m_group), "edt_user", {94, 26, 218, 24});
    m_pass = WindowLook::place(new QLineEdit(m_group), "edt_pass", {94, 60, 218, 24});
    m_pass->setEchoMode(QLineEdit::Password);
    for (QPushButton *b : {m_login, m_exit})
        b->setFont(WindowLook::boldFont(b->font()));
    // The keyboard goes through the window from top to bottom, whatever order it was built in.
    QWidget *const order[] = {m_user, m_pass, m_lang, m_chkpass, m_login, m_exit, m_shop, m_contact};
    for (size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);

    connect(m_user, &QLineEdit::textEdited, this, [this](const QString &t) { m_flow.setUser(t); });
    connect(m_pass, &QLineEdit::textEdited, this, [this](const QString &t) { m_flow.setPassword(t); });
    connect(m_chkpass, &QCheckBox::clicked, this, [this](bool on) { m_flow.setChkpass(on); });
    connect(m_lang, &QComboBox::activated, this, [this](int item) { m_flow.selectLang(item); });
    m_lang->installEventFilter(this);
    connect(m_login, &QPushButton::clicked, &m_flow, &LoginFlow::logIn);
    connect(m_exit, &QPushButton::clicked, &m_flow, &LoginFlow::cancel);
    connect(m_shop, &QPushButton::clicked, &m_flow, &LoginFlow::openShop);
    connect(m_contact, &QPushButton::clicked, &m_flow, &LoginFlow::openServiceChat);

    connect(&m_flow, &LoginFlow::changed, this, &LoginWindow::refresh);
    connect(&m_flow, &LoginFlow::closeRequested, this, &QDialog::accept);
    connect(&m_flow, &LoginFlow::focusRequested, this, [this](LoginFlow::Field f) {
        QLineEdit *edit = f == LoginFlow::Field::User ? m_user : m_pass;
        edit->setFocus(Qt::OtherFocusReason);
    });
    refresh();
}

void LoginWindow::refresh()
{
    const Captions c = m_flow.captions();
    setWindowTitle(c.value(u"window"_qs));
    m_group->setTitle(c.value(u"sGroupBox1"_qs));
    m_sLabel1->setText(c.value(u"sLabel1"_qs));
    m_sLabel2->setText(c.value(u"sLabel2"_qs));
    m_sLabel3->setText(c.value(u"sLabel3"_qs));
    m_chkpass->setText(c.value(u"chkpass"_qs));
    m_shop->setText(c.value(u"sButton2"_qs));
    m_contact->setText(c.value(u"sButton4"_qs));
    m_login->setText(c.value(u"btn_login"_qs));
    m_exit->setText(c.value(u"btn_exit"_qs));

    if (m_user->text() != m_flow.edt_user())
        m_user->setText(m_flow.edt_user());
    if (m_pass->text() != m_flow.edt_pass())
        m_pass->setText(m_flow.edt_pass());
    m_chkpass->setChecked(m_flow.chkpass());
    m_lang->setCurrentIndex(m_flow.lang());
    m_label3->setText(m_flow.Label3());
    m_label3->setVisible(m_flow.label3Visible());
    // While a login runs only its own values count: the fields and the choices are locked.
    for (QWidget *w : std::initializer_list<QWidget *>{m_login, m_user, m_pass, m_chkpass, m_lang})
        w->setEnabled(!m_flow.working());
}

void LoginWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    WindowLook::centre(this);
    m_user->setFocus(Qt::OtherFocusReason);
    // The first time, the banner is asked for once the window has painted (below): it is not
    // needed to show the window.
    if (m_painted)
        m_wb1->navigate(m_flow.bannerUrl());
}

void LoginWindow::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    if (m_painted)
        return;
    m_painted = true;
    // Queued behind this paint, which ends with the frame handed to the window system. The
    // moment is noted under kelvo.startup (off by default), which the start-up benchmark reads.
    QTimer::singleShot(0, this, [this] {
        qCDebug(lcStartup, "login window painted");
        m_wb1->navigate(m_flow.bannerUrl());
    });
}

void LoginWindow::closeEvent(QCloseEvent *event)
{
    // A request is waiting: the login finishes (or fails) before the window can close.
    if (m_flow.working())
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void LoginWindow::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (m_user->hasFocus() || m_pass->hasFocus())) {
        m_flow.logIn();
        return;
    }
    if (event->key() == Qt::Key_Escape && m_flow.working())
        return;
    QDialog::keyPressEvent(event);
}

bool LoginWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_lang && event->type() == QEvent::MouseButtonDblClick) {
        m_flow.toggleLanguage();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
