#pragma once

#include <QDialog>

// "Information": the program's name and version beside a picture.
class InfoBox : public QDialog
{
    Q_OBJECT

public:
    explicit InfoBox(QWidget *parent = nullptr);
};
