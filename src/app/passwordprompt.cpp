/*
 * Asks for a password in a small modal dialog at the mouse pointer and tells whether the typed
 * text matched. ask() runs the dialog, and showEvent() places it and empties the field at each
 * opening. The OK button, Enter and Esc all go through confirm(), which makes the comparison and
 * ends the dialog with its result. The password has to be set before ask() is called.
 */
#include "passwordprompt.h"

#include "widgetstyle.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

QPoint PromptPosition(const QPoint &pointer, int windowWidth, int screenWidth)
{
    // With a pointer at 1000, a window 185 wide and a screen of 1024, left is 1000 - 92 = 908 and
    // is then pulled back to 839. The check against 0 comes last, so a window wider than the
    // screen keeps its left edge visible.
    int left = pointer.x() - windowWidth / 2;
    if (left > screenWidth - windowWidth) {
        left = screenWidth - windowWidth;
    }
    if (left < 0) {
        left = 0;
    }
    return QPoint(left, pointer.y());
}

PasswordPrompt::PasswordPrompt(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FormPass"));
    setWindowTitle(QString());
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    setFont(f);
    setFixedSize(185, 74);
    auto *caption = new QLabel(tr("Password:"), this);
    caption->setGeometry(8, 8, 170, 14);
    m_passwordEdit = new QLineEdit(this);
    m_passwordEdit->setObjectName(QStringLiteral("ePass"));
    WidgetStyle::maskWithStars(m_passwordEdit);
    m_passwordEdit->setGeometry(8, 24, 100, 21);
    auto *ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("bOK"));
    ok->setDefault(true);
    ok->setGeometry(116, 22, 61, 25);
    connect(ok, &QPushButton::clicked, this, &PasswordPrompt::confirm);
}

bool PasswordPrompt::ask()
{
    return exec() == QDialog::Accepted;
}

void PasswordPrompt::confirm()
{
    // Letter case counts; a wrong password closes the prompt without a word.
    done(m_passwordEdit->text() == m_password ? QDialog::Accepted : QDialog::Rejected);
}

void PasswordPrompt::showEvent(QShowEvent *event)
{
    const QPoint pointer = QCursor::pos();
    const QScreen *screen = QGuiApplication::screenAt(pointer);
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    // right() is the last column inside the screen, so 1 is added: 1919 gives 1920. 1024 stands in
    // when there is no screen at all.
    const int screenWidth = screen ? screen->geometry().right() + 1 : 1024;
    move(PromptPosition(pointer, frameGeometry().width(), screenWidth));
    // The dialog can be shown again, and an earlier attempt must not still be in the field.
    m_passwordEdit->clear();
    m_passwordEdit->setFocus();
    QDialog::showEvent(event);
}

void PasswordPrompt::keyPressEvent(QKeyEvent *event)
{
    // Esc presses "OK", as Enter does.
    if (event->key() == Qt::Key_Escape) {
        // Esc must not reach QDialog, which would reject the prompt even with the right password
        // typed.
        confirm();
        return;
    }
    QDialog::keyPressEvent(event);
}

void PasswordPrompt::closeEvent(QCloseEvent *event)
{
    // The title bar's close refuses whatever was typed.
    setResult(QDialog::Rejected);
    QDialog::closeEvent(event);
}
