/*
 * Shows a wrapped message with two buttons and passes the user's choice to an UpdatePrompt.
 * Clicking a button does not close the dialog by itself: the prompt does so by emitting
 * closeRequested. The texts come from the prompt at show time, and the prompt, held by reference,
 * must outlive the window.
 */
#include "account/ui/UpdateWindow.h"

#include "account/UpdatePrompt.h"
#include "views/WindowLook.h"

#include <QLabel>
#include <QPushButton>

UpdateWindow::UpdateWindow(UpdatePrompt &prompt, QWidget *parent)
    : QDialog(parent)
    , m_prompt(prompt)
{
    setObjectName(QStringLiteral("Form6"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint |
                   Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFont(WindowLook::baseFont());
    WindowLook::fixClientSize(this, {379, 94});
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("sLabel1"));
    m_text->setGeometry(12, 3, 355, 54);
    // Long messages wrap inside the 355 by 54 box, which ends at y = 57, three pixels above the
    // buttons.
    m_text->setWordWrap(true);
    m_text->setProperty("alert", true);
    m_download = new QPushButton(this);
    m_download->setObjectName(QStringLiteral("sButton1"));
    m_download->setGeometry(74, 60, 105, 28);
    m_download->setProperty("accent", true);
    m_later = new QPushButton(this);
    m_later->setObjectName(QStringLiteral("sButton2"));
    m_later->setGeometry(200, 60, 105, 28);
    connect(m_download, &QPushButton::clicked, &m_prompt, &UpdatePrompt::download);
    connect(m_later, &QPushButton::clicked, &m_prompt, &UpdatePrompt::later);
    // The close box is the same as "later": the choice is left as it is.
    connect(&m_prompt, &UpdatePrompt::closeRequested, this, &QDialog::accept);
}

void UpdateWindow::showEvent(QShowEvent *event)
{
    // Fetched again on each show, so a window shown a second time picks up the prompt's current
    // texts.
    const Captions c = m_prompt.captions();
    setWindowTitle(c.value(u"window"_qs));
    m_text->setText(c.value(u"sLabel1"_qs));
    m_download->setText(c.value(u"sButton1"_qs));
    m_later->setText(c.value(u"sButton2"_qs));
    QDialog::showEvent(event);
    WindowLook::centre(this);
}
