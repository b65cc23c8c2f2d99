#pragma once

#include <QDialog>

// "Information": the program's name and version beside a picture.
class TFormInfo : public QDialog
{
    Q_OBJECT

public:
    explicit TFormInfo(QWidget *parent = nullptr);
};
