/*
 * Builds the main window's widgets once at fixed positions and afterwards copies the controller's
 * state into them. Buttons, menus, combos and the line table call the controller or its catalogue;
 * changed() comes back, and refresh() sets captions, lists, texts and enabled states together.
 * Widgets and actions are registered by name while they are built, and those names are the keys of
 * the caption table. The show, minimise and close handlers tie the window to the tray icon and to
 * the state of the connection.
 */
#include "mainwindow/ui/MainWindow.h"

#include "account/PasswordChangeFlow.h"
#include "account/WebPages.h"
#include "account/ui/PasswordWindow.h"
#include "core/AppContext.h"
#include "lines/ui/LineTableView.h"
#include "lines/ui/SpeedTestWindow.h"
#include "mainwindow/MainController.h"
#include "platform/Platform.h"
#include "views/DesktopNotifications.h"
#include "views/HintTiming.h"
#include "views/NoticePopup.h"
#include "views/WindowLook.h"
#include "views/WrappingLabel.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStringListModel>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>

namespace {

// The combo shows the catalogue's own list (shared, not copied item by item), so an area of a
// hundred thousand lines goes into the box at once.
void fillCombo(QComboBox *combo, const QStringList &items, int index)
{
    // Filling the box must not look like a choice. Only the combo's own signals are blocked; it
    // still receives those of its model.
    const QSignalBlocker block(combo);
    // A new combo comes with another model type, so the first call swaps in a string list model
    // and later calls reuse it.
    auto *model = qobject_cast<QStringListModel *>(combo->model());
    if (!model) {
        model = new QStringListModel(combo);
        combo->setModel(model);
    }
    // Setting the list resets the model, which costs time and drops the current item, so it is
    // done only for a different list.
    if (model->stringList() != items)
        model->setStringList(items);
    // Comes after the list, because a reset loses the index. An index of -1 leaves the box without
    // a selection.
    combo->setCurrentIndex(index);
}

// The text's first line as far as the label shows it, cut with "…" where the text goes on; the
// whole text is the label's tool tip (and the status bar shows it in full).
void showElided(QLabel *label, const QString &text)
{
    // An indent that is not set is negative and counts as 0 here. A label 110 px wide without
    // frame, margin or indent therefore has the full 110 px for text.
    const int width = label->contentsRect().width() - 2 * qMax(0, label->indent());
    const QString firstLine = text.section(QLatin1Char('\n'), 0, 0);
    // "Failed\nreason" becomes "Failed…", which shows that more follows even when the first line
    // fits the width. elidedText() then shortens it further if it does not.
    const QString shown = firstLine.size() < text.size() ? firstLine + QChar(0x2026) : firstLine;
    label->setText(label->fontMetrics().elidedText(shown, Qt::ElideRight, width));
    label->setToolTip(text);
}

// A status-bar panel: the whole text, wrapped; hidden while it has none, unless it holds its place.
void showPanel(WrappingLabel *panel, const QString &text, bool holdsPlace = false)
{
    panel->setWholeText(text);
    panel->setVisible(holdsPlace || !text.isEmpty());
}

} // namespace

MainWindow::MainWindow(MainController &controller, AccountService &service, WebPane::Fetch fetchPage,
                       QWidget *parent)
    : QMainWindow(parent)
    , m_controller(controller)
    , m_service(service)
    , m_fetch(std::move(fetchPage))
{
    setObjectName(QStringLiteral("frmmain"));
    // With CustomizeWindowHint the title bar gets just the parts listed, so there is no maximise
    // button, in keeping with the fixed size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(WindowLook::baseFont());
    setWindowIcon(WindowLook::appIcon());
    // The application's hint timing: at once, 10 seconds, 100 ms between.
    if (auto *application = qobject_cast<QApplication *>(QCoreApplication::instance()))
        HintTiming::install(*application);
    // The order of these four calls matters: the menus connect to the line table made in
    // buildRegions(), and the tray icon takes the task menu made in buildMenus().
    buildRegions();
    buildStatusBar();
    buildMenus();
    buildTray();
    // The client area is fixed; the window is that plus its menu bar.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    m_notice = new NoticePopup(centralWidget());
    // Service texts (account information, addresses, line names, notices) are shown as they
    // are, never read as markup.
    for (QLabel *l : findChildren<QLabel *>())
        l->setTextFormat(Qt::PlainText);

    connect(&m_controller, &MainController::changed, this, &MainWindow::refresh);
    connect(&m_controller, &MainController::balloon, this, &MainWindow::showBalloon);
    // This goes through closeEvent() like a click on the close button, so mayClose() is asked here
    // too.
    connect(&m_controller, &MainController::closeRequested, this, &QWidget::close);
    connect(&m_controller, &MainController::minimiseToTray, this, &QWidget::showMinimized);
    // The widgets have no captions or lists yet, and changes made before the connections above
    // were not seen.
    refresh();
}

void MainWindow::buildRegions()
{
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(693, 488);
    setCentralWidget(client);
    // Each pane gets its own copy of this handler, which passes an address on to openWebPage().
    const auto open = [this](const QString &url) { openWebPage(m_controller.app(), url); };
    m_web1 = WindowLook::place(new WebPane(m_fetch, open, client), "web1", {3, 1, 687, 75});
    m_web1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto *group = WindowLook::place(new QFrame(client), "lineGroup", {3, 77, 308, 84});
    group->setFrameShape(QFrame::StyledPanel);
    // Aligns a label and registers it under its name. The text is left empty here, since refresh()
    // fills it from the caption table.
    auto caption = [this](QLabel *l, const char *name) {
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_captioned.insert(QLatin1String(name), l);
        return l;
    };
    caption(WindowLook::place(new QLabel(group), "sLabel2", {4, 6, 54, 22}), "sLabel2");
    caption(WindowLook::place(new QLabel(group), "sLabel3", {4, 31, 54, 22}), "sLabel3");
    caption(WindowLook::place(new QLabel(group), "sLabel4", {4, 56, 54, 22}), "sLabel4");
    m_area = WindowLook::place(new QComboBox(group), "AreaTxt2", {62, 6, 146, 22});
    m_line = WindowLook::place(new QComboBox(group), "IPAddrTxt", {62, 31, 146, 22});
    m_pptp = WindowLook::place(new QRadioButton(QStringLiteral("PPTP"), group), "rb_pptp", {62, 57, 58, 20});
    m_l2tp = WindowLook::place(new QRadioButton(QStringLiteral("L2TP"), group), "rb_lp2p", {122, 57, 58, 20});
    // The start state comes from the controller, so the buttons and protocollabel() agree from the
    // beginning. setChecked() does not emit clicked, the signal connected below, so only a user's
    // click reaches chooseProtocol().
    m_l2tp->setChecked(m_controller.protocol() == DialProtocol::L2tp);
    m_pptp->setChecked(m_controller.protocol() == DialProtocol::Pptp);
    connect(m_pptp, &QRadioButton::clicked, this, [this] { m_controller.chooseProtocol(DialProtocol::Pptp); });
    connect(m_l2tp, &QRadioButton::clicked, this, [this] { m_controller.chooseProtocol(DialProtocol::L2tp); });
    m_encrypt = WindowLook::place(new QCheckBox(group), "sCheckBox1", {184, 57, 122, 20});
    m_captioned.insert(u"sCheckBox1"_qs, m_encrypt);
    connect(m_encrypt, &QCheckBox::toggled, &m_controller, &MainController::setEncrypt128);
    auto *speed = WindowLook::place(new QPushButton(group), "btn_speed", {214, 6, 88, 22});
    m_speed = speed;
    auto *cesu = WindowLook::place(new QPushButton(group), "cesu", {214, 31, 88, 22});
    m_captioned.insert(u"btn_speed"_qs, speed);
    m_captioned.insert(u"cesu"_qs, cesu);
    // The acceleration mode selector holds one mode and stays hidden.
    m_routetype = WindowLook::place(new QComboBox(group), "routetype", {0, 0, 0, 0});
    // The entry has to exist before the first refresh(), which sets the text of item 0 and selects
    // either it or nothing.
    m_routetype->addItem(QString());
    m_routetype->hide();
    m_cesu = cesu;
    connect(speed, &QPushButton::clicked, &m_controller, &MainController::startOrPauseBatchTest);
    connect(cesu, &QPushButton::clicked, &m_controller, &MainController::runSingleTest);
    connect(&m_controller, &MainController::focusLineCombo, m_line, [this] { m_line->setFocus(); });
    // No pointer is kept: this window owns it as its parent, and the speed test's signals show and
    // fill it.
    new SpeedTestWindow(m_controller.singleTest(), this);
    // activated comes only from a choice by the user, so an index set by refresh() does not return
    // to the catalogue as a new choice.
    connect(m_area, &QComboBox::activated, this, [this](int i) { m_controller.catalogue().chooseArea(i); });
    connect(m_line, &QComboBox::activated, this, [this](int i) { m_controller.catalogue().chooseLine(i); });

    m_conn = WindowLook::place(new QPushButton(client), "btn_conn", {24, 175, 120, 35});
    m_disconn = WindowLook::place(new QPushButton(client), "btn_disconn", {172, 175, 120, 35});
    m_conn->setProperty("accent", true);
    m_disconn->setEnabled(false);
    m_captioned.insert(u"btn_conn"_qs, m_conn);
    m_captioned.insert(u"btn_disconn"_qs, m_disconn);
    connect(m_conn, &QPushButton::clicked, &m_controller, &MainController::requestConnect);
    connect(m_disconn, &QPushButton::clicked, &m_controller, &MainController::requestDisconnect);

    m_web2 = WindowLook::place(new WebPane(m_fetch, open, client), "web2", {3, 224, 307, 228});

    m_search = WindowLook::place(new QLineEdit(client), "linenametxt", {316, 84, 314, 22});
    auto *search = WindowLook::place(new QPushButton(client), "linenamesearch", {636, 82, 54, 26});
    m_searchButton = search;
    m_captioned.insert(u"linenamesearch"_qs, search);
    // Shared by Enter in the search box and by the button. Typing alone only stores the text in
    // the catalogue.
    auto runSearch = [this] { m_controller.catalogue().search(); };
    // textEdited, unlike textChanged, is silent when refresh() calls setText(), so the text does
    // not travel back to the catalogue.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString &t) { m_controller.catalogue().setLinenametxt(t); });
    connect(m_search, &QLineEdit::returnPressed, this, runSearch);
    connect(search, &QPushButton::clicked, this, runSearch);

    m_table = new LineTableView(m_controller.table(), client);
    m_table->setGeometry(316, 109, 375, 342);
    connect(m_table, &LineTableView::rowClicked, this, [this](int row) { m_controller.catalogue().chooseRow(row); });
    connect(m_table, &LineTableView::enterPressed, &m_controller, &MainController::requestConnect);

    auto *status = WindowLook::place(new QFrame(client), "statusPanel", {3, 452, 688, 36});
    status->setFrameShape(QFrame::StyledPanel);
    m_statuslabel = WindowLook::place(new QLabel(status), "statuslabel", {6, 1, 110, 17});
    m_linelabel = WindowLook::place(new QLabel(status), "linelabel", {120, 1, 236, 17});
    m_protocollabel = WindowLook::place(new QLabel(status), "protocollabel", {360, 1, 110, 17});
    m_localiplabel = WindowLook::place(new QLabel(status), "localiplabel", {474, 1, 210, 17});
    m_userlabel = WindowLook::place(new QLabel(status), "userlabel", {6, 18, 350, 17});
    m_datalabel = WindowLook::place(new QLabel(status), "datalabel", {360, 18, 324, 17});
    m_statuslabel->setProperty("alert", true);
    m_localiplabel->setProperty("info", true);
}

void MainWindow::buildStatusBar()
{
    // StatusBar1 below the client area, in two rows: the first panel holds the status text in full
    // across the window (the status label cuts it); below it the second panel holds the traffic
    // line and the third what the controller puts there (the last IP change's outcome, or that
    // DNS is not protected; hidden while it has nothing). Each panel wraps its text rather than
    // cutting it, so a failure's reason and its cause stay readable; the window grows below its
    // client area to show every line.
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    auto *body = new QWidget(bar);
    body->setObjectName(QStringLiteral("StatusBar1Body"));
    auto *rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // The body's minimum follows its panels, so the bar (and the window) grows with their lines.
    rows->setSizeConstraint(QLayout::SetMinimumSize);
    auto *second = new QHBoxLayout;
    second->setSpacing(6);
    // The minimum width keeps a wrapped text from being squeezed into a very narrow column.
    const auto panel = [body](const char *name) {
        auto *label = new WrappingLabel(body);
        label->setObjectName(QLatin1String(name));
        label->setMinimumWidth(80);
        return label;
    };
    m_panel1 = panel("StatusBar1Panel1");
    m_panel2 = panel("StatusBar1Panel2");
    m_panel3 = panel("StatusBar1Panel3");
    m_panel3->setVisible(false);
    rows->addWidget(m_panel1);
    rows->addLayout(second);
    // The stretch factors share the row 2 to 3: of 500 px, about 200 go to the second panel and
    // 300 to the third. While the third is hidden, the second has the whole row.
    second->addWidget(m_panel2, 2);
    second->addWidget(m_panel3, 3);
    bar->addWidget(body, 1);
}

QAction *MainWindow::addAction(QMenu *menu, const char *name, bool visible)
{
    // The window owns the action, also when it goes into a menu. A null menu is for entries that
    // the caller puts straight on the menu bar. Registering it by name lets refresh() set its
    // caption, whether it is visible or not.
    auto *action = new QAction(this);
    action->setObjectName(QLatin1String(name));
    action->setVisible(visible);
    if (menu)
        menu->addAction(action);
    m_actions.insert(QLatin1String(name), action);
    return action;
}

void MainWindow::buildMenus()
{
    QMenuBar *mm1 = menuBar();
    mm1->setObjectName(QStringLiteral("mm1"));
    // Keeps the bar inside the window on platforms that would otherwise move it to a shared bar of
    // the desktop.
    mm1->setNativeMenuBar(false);

    auto submenu = [this, mm1](const char *name, bool visible) {
        auto *menu = new QMenu(this);
        menu->setObjectName(QLatin1String(name));
        // A submenu's caption is the text of its action on the bar, so that action is registered
        // and not the menu. Hiding it hides the whole submenu.
        QAction *a = mm1->addMenu(menu);
        a->setObjectName(QLatin1String(name));
        a->setVisible(visible);
        m_actions.insert(QLatin1String(name), a);
        return menu;
    };
    QMenu *n2 = submenu("N2", true);
    addAction(n2, "N11", false);
    connect(addAction(n2, "N3"), &QAction::triggered, &m_controller, &MainController::openShop);
    connect(addAction(n2, "N4"), &QAction::triggered, this, &MainWindow::openPasswordWindow);
    addAction(n2, "N10", false);
    // H1 is created hidden, and its N1 entry with it; N8 in the task menu runs the same
    // showAbout().
    QMenu *h1 = submenu("H1", false);
    for (const char *name : {"V1", "A1", "N12", "N13"})
        addAction(h1, name, false);
    connect(addAction(h1, "N1"), &QAction::triggered, &m_controller, &MainController::showAbout);
    QMenu *o1 = submenu("O1", true);
    connect(addAction(o1, "N14"), &QAction::triggered, &m_controller, &MainController::refreshLineList);
    connect(addAction(o1, "L2TPQ1", false), &QAction::triggered, &m_controller, &MainController::forceL2tpSettings);
    QAction *n15 = addAction(nullptr, "N15");
    mm1->addAction(n15);
    // A signal connected to a signal: the controller only passes the request on, here and for N16
    // in the task menu.
    connect(n15, &QAction::triggered, &m_controller, &MainController::settingsRequested);
    QAction *one = addAction(nullptr, "onechangeline", false);
    mm1->addAction(one);

    // Built even where the desktop has no tray, as its actions are registered for captions like
    // the others.
    m_taskmenu = new QMenu(this);
    m_taskmenu->setObjectName(QStringLiteral("taskmenu1"));
    connect(addAction(m_taskmenu, "N9"), &QAction::triggered, this, &MainWindow::restoreFromTray);
    connect(addAction(m_taskmenu, "N7"), &QAction::triggered, &m_controller, &MainController::exitFromTray);
    connect(addAction(m_taskmenu, "N5", false), &QAction::triggered, &m_controller, &MainController::requestConnect);
    connect(addAction(m_taskmenu, "N6", false), &QAction::triggered, &m_controller,
            &MainController::requestDisconnect);
    connect(addAction(m_taskmenu, "N16"), &QAction::triggered, &m_controller, &MainController::settingsRequested);
    connect(addAction(m_taskmenu, "N8"), &QAction::triggered, &m_controller, &MainController::showAbout);

    m_linemenu = new QMenu(this);
    m_linemenu->setObjectName(QStringLiteral("linemenu"));
    connect(addAction(m_linemenu, "N17"), &QAction::triggered, &m_controller, &MainController::runSingleTest);
    connect(addAction(m_linemenu, "N18"), &QAction::triggered, &m_controller, &MainController::requestConnect);
    connect(addAction(m_linemenu, "N19"), &QAction::triggered, &m_controller, &MainController::copyLineName);
    // popup() returns at once, so the table's mouse handling is not held up while the menu is
    // open. The position is in screen coordinates.
    connect(m_table, &LineTableView::menuRequested, this, [this](const QPoint &at) { m_linemenu->popup(at); });
}

void MainWindow::buildTray()
{
    // Without a tray no icon object is made, which is why the methods that use m_tray test it
    // first.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    // Not shown yet: refresh() makes it visible once trayEnabled() holds, which is after the
    // login.
    m_tray = new QSystemTrayIcon(WindowLook::appIcon(), this);
    m_tray->setObjectName(QStringLiteral("RzTrayIcon1"));
    m_tray->setContextMenu(m_taskmenu);
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A right click has another reason and is left to the context menu set above.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            restoreFromTray();
    });
}

void MainWindow::refresh()
{
    // Runs after each changed(), however small the change, so steps that would disturb the user or
    // cost time first compare with what is already shown.
    const Captions c = m_controller.captions();
    setWindowTitle(c.value(u"window"_qs));
    // An action without a caption keeps its text. The loop after this one has no such check, so a
    // registered label or button missing from the captions becomes empty.
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it)
        if (c.contains(it.key()))
            it.value()->setText(c.value(it.key()));
    for (auto it = m_captioned.cbegin(); it != m_captioned.cend(); ++it) {
        const QString text = c.value(it.key());
        if (auto *label = qobject_cast<QLabel *>(it.value()))
            label->setText(text);
        else if (auto *button = qobject_cast<QAbstractButton *>(it.value()))
            button->setText(text);
    }
    m_routetype->setItemText(0, c.value(u"routetype"_qs));
    // The controller's -1, its value before the login, selects nothing; 0 or more selects the
    // single entry.
    m_routetype->setCurrentIndex(m_controller.routetype() >= 0 ? 0 : -1);

    LineCatalogue &cat = m_controller.catalogue();
    fillCombo(m_area, cat.areaItems(), cat.areaIndex());
    fillCombo(m_line, cat.lineItems(), cat.lineIndex());
    // setText() moves the cursor to the end, so writing back an equal text would make the cursor
    // jump while the user types in the middle of a word.
    if (m_search->text() != cat.linenametxt())
        m_search->setText(cat.linenametxt());

    // The connect lock.
    const bool unlocked = !m_controller.controlsLocked();
    for (QWidget *w : std::initializer_list<QWidget *>{m_line, m_area, m_routetype, m_pptp, m_l2tp, m_speed, m_table,
                                                        m_search, m_searchButton})
        w->setEnabled(unlocked);
    // This button needs both: no connect lock, and the speed test's own permission.
    m_cesu->setEnabled(unlocked && m_controller.cesuEnabled());
    m_conn->setEnabled(m_controller.btnConnEnabled());
    m_disconn->setEnabled(m_controller.btnDisconnEnabled());
    showElided(m_statuslabel, m_controller.statuslabel());
    // The first two panels hold their place even when empty, so the rows do not jump as texts come
    // and go. The third is hidden when it has nothing to show.
    showPanel(m_panel1, m_controller.statusPanel1(), true);
    showPanel(m_panel2, m_controller.statusPanel2(), true);
    showPanel(m_panel3, m_controller.statusPanel3());
    m_linelabel->setText(m_controller.linelabel());
    m_protocollabel->setText(m_controller.protocollabel());
    highlight(m_linelabel, m_controller.linelabelRed());
    highlight(m_datalabel, m_controller.datalabelRed());
    showElided(m_localiplabel, m_controller.localiplabel());
    m_datalabel->setText(m_controller.datalabel());
    m_userlabel->setText(m_controller.userlabel());
    // These two labels are set without eliding, so the tool tip is where a text wider than the
    // label can be read in full.
    for (QLabel *l : {m_linelabel, m_userlabel})
        l->setToolTip(l->text());

    if (m_tray) {
        m_tray->setToolTip(m_controller.trayHint());
        m_tray->setVisible(m_controller.trayEnabled());
    }
    // The address is compared first; otherwise each refresh would load the page again. An empty
    // address, as before the first-show step, loads nothing. The second pane follows the same
    // rule.
    if (!m_controller.web1Url().isEmpty() && m_web1->address() != m_controller.web1Url())
        m_web1->navigate(m_controller.web1Url());
    if (!m_controller.web2Url().isEmpty() && m_web2->address() != m_controller.web2Url())
        m_web2->navigate(m_controller.web2Url());
}

void MainWindow::highlight(QLabel *label, bool red)
{
    // A property that was never set reads as false, so a label that was never red is left alone.
    // The early return also spares a restyling at each refresh.
    if (label->property("alert").toBool() == red)
        return;
    label->setProperty("alert", red);
    // Style sheet rules that depend on a property are not evaluated again when it changes;
    // unpolishing and polishing makes the new value visible.
    label->style()->unpolish(label);
    label->style()->polish(label);
}

void MainWindow::removeTrayIcon()
{
    // Hides the icon but keeps the object. A later refresh() would show it again while
    // trayEnabled() holds, so this belongs at the end of the shutdown.
    if (m_tray)
        m_tray->hide();
}

void MainWindow::openPasswordWindow()
{
    // Both objects live for this call only, and exec() returns when the window has closed. The
    // flow is declared first so that it is destroyed last, after the window that uses it.
    PasswordChangeFlow flow(m_controller.app(), m_service);
    PasswordWindow window(flow, this);
    window.exec();
}

void MainWindow::restoreFromTray()
{
    // showNormal() brings the window back from both the hidden and the minimised state; the other
    // two calls put it in front and ask for the keyboard.
    showNormal();
    raise();
    activateWindow();
}

bool MainWindow::trayShown() const
{
    // Asked each time: a panel that held the tray may have gone since the window was built.
    return m_tray && m_tray->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

void MainWindow::showBalloon(const QString &title, const QString &text)
{
    // Three ways in order of preference: the tray icon's message, a desktop notification if that
    // one is not possible, and a notice inside the window if notify() reports failure. Each is
    // given 10000 ms.
    if (trayShown() && QSystemTrayIcon::supportsMessages())
        m_tray->showMessage(title, text, QSystemTrayIcon::Information, 10000);
    else if (!DesktopNotifications::notify(windowTitle(), title, text, 10000))
        m_notice->showNotice(title, text, 10000);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Runs at each show, so a window restored from the tray is centred again. onShown() decides
    // itself whether there is still something to do.
    WindowLook::centre(this);
    m_controller.onShown();
}

void MainWindow::changeEvent(QEvent *event)
{
    // The base class handles the change first. The hide further down waits for the event loop
    // through a zero timer, so the window is not hidden in the middle of its own state change.
    QMainWindow::changeEvent(event);
    // Minimised, the window lives in the tray; without a tray it stays an ordinary minimised
    // window, so the user always has a way back.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && trayShown())
        QTimer::singleShot(0, this, &QWidget::hide);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Any close request arrives here, from the title bar or from the controller. After a refusal
    // the event is ignored, closed() is not emitted and the program goes on running.
    if (!m_controller.mayClose()) {
        // The connection stays; the window goes to the tray (or, without one, the task bar).
        event->ignore();
        showMinimized();
        return;
    }
    // The program's shutdown sequence follows (routes, DNS, tunnel, then the tray icon).
    event->accept();
    Q_EMIT closed();
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    // Enter connects only while the window itself has the keyboard (the line table connects on its
    // own). An Enter that a child passes on, the search box's or a combo's, starts nothing.
    const QWidget *focus = focusWidget();
    // Return is the main key and Enter the one on the number pad. With no focused child, or with
    // the focus on the bare client area, the key counts as the window's own.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (!focus || focus == this || focus == centralWidget())) {
        m_controller.requestConnect();
        return;
    }
    // Other keys, and an Enter that came from a child, get the default handling.
    QMainWindow::keyPressEvent(event);
}
