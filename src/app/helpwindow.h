#pragma once

#include <QDialog>

class QTextBrowser;

// The help: the program's help file in a window of its own.
class HelpWindow : public QDialog
{
    Q_OBJECT

public:
    explicit HelpWindow(QWidget *parent = nullptr);
    // Shows the file at its start; a missing file is said in the window itself.
    void showContents(const QString &helpFile);

private:
    QTextBrowser *m_browser;
};
