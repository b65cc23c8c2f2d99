/*
 * Loads an HTML help file into a text browser and brings the window to the front, reading the file
 * afresh at each call.
 */
#include "helpwindow.h"

#include "windowplacement.h"

#include <QBoxLayout>
#include <QFile>
#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>

HelpWindow::HelpWindow(QWidget *parent)
    : QDialog(parent, Qt::Window)
    , m_browser(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(tr("Hilfe"));
    resize(640, 560);
    m_browser->setOpenExternalLinks(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
}

void HelpWindow::showContents(const QString &helpFile)
{
    QFile file(helpFile);
    if (file.open(QIODevice::ReadOnly)) {
        // Set before the HTML, so that relative pictures and links resolve from the help file's
        // folder.
        m_browser->setSearchPaths({ QFileInfo(helpFile).absolutePath() });
        m_browser->setHtml(QString::fromUtf8(file.readAll()));
    } else {
        m_browser->setHtml(tr("<h2>Hilfe</h2><p>Die Hilfedatei %1 wurde nicht "
                              "gefunden.</p>")
                               .arg(helpFile.toHtmlEscaped()));
    }
    m_browser->moveCursor(QTextCursor::Start);
    // Only a hidden window is placed; one already open stays where the user moved it.
    if (!isVisible() && parentWidget()) {
        WindowPlacement::PlaceBeside(this, parentWidget());
    }
    show();
    raise();
    activateWindow();
}
