#pragma once

#include "stats/dayparts.h"

#include <QDialog>

class QTableWidget;

// Lets the user name the dayparts and set where each begins.
class DaypartDialog : public QDialog
{
    Q_OBJECT

public:
    explicit DaypartDialog(const Dayparts &dayparts, QWidget *parent = nullptr);
    // The parts as entered; valid once the dialog was accepted.
    std::vector<Dayparts::Part> parts() const;

public slots:
    void accept() override;

private:
    void addRow(const QString &name, int startMinute);
    QTableWidget *m_table;
};
