#pragma once

#include <QDialog>
#include <QPoint>

class QLineEdit;

// Where the prompt opens: under the pointer, centred on it, kept on the screen horizontally only.
QPoint PromptPosition(const QPoint &pointer, int windowWidth, int screenWidth);

// The password prompt. "OK" is both the default and the cancel button; it ends with OK only
// when the typed text equals the password exactly. The title bar's close gives Cancel.
class PasswordPrompt : public QDialog
{
    Q_OBJECT

public:
    explicit PasswordPrompt(QWidget *parent = nullptr);

    void setPassword(const QString &password) { m_password = password; }
    // Shows the prompt modally; true when it ended with OK and the right password.
    bool ask();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void confirm();

    QString m_password;
    QLineEdit *m_passwordEdit;
};
