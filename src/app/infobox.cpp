/*
 * Builds a fixed box with a picture on the left, name and version on the right and an OK button
 * that closes it; all of it happens in the constructor.
 */
#include "infobox.h"

#include "artwork.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

InfoBox::InfoBox(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FormInfo"));
    setWindowTitle(tr("Information"));
    // Created without a parent, like the labels; adding the row to the column layout, which
    // belongs to the dialog, gives the widgets their parent and owner.
    auto *row = new QHBoxLayout;
    auto *picture = new QLabel;
    picture->setFrameShape(QFrame::Panel);
    picture->setFrameShadow(QFrame::Sunken);
    picture->setPixmap(Artwork::InfoPicture());
    row->addWidget(picture);
    auto *texts = new QVBoxLayout;
    auto *name = new QLabel(QStringLiteral("Vandrello"));
    name->setObjectName(QStringLiteral("ProductName"));
    QFont bold = name->font();
    bold.setBold(true);
    bold.setPixelSize(20);
    name->setFont(bold);
    auto *version = new QLabel(tr("Version 1.1  (25.04.2005)"));
    version->setObjectName(QStringLiteral("Version"));
    texts->addWidget(name);
    texts->addWidget(version);
    texts->addStretch(1);
    row->addLayout(texts);
    auto *ok = new QPushButton(tr("OK"));
    // Lets Enter press the button.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto *column = new QVBoxLayout(this);
    column->addLayout(row);
    // Centred, so the button keeps its own width and does not fill the column.
    column->addWidget(ok, 0, Qt::AlignHCenter);
}
