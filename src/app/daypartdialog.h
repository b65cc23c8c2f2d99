#pragma once

#include "stats/dayparts.h"

#include <QDialog>

class QTableWidget;

// Lets the user name the dayparts, set where each begins, and give a part targets of its own
// (Frühstück often a longer one); a part without them is measured against the site's targets.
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
    enum Column { ColName, ColStart, ColTarget, ColTime1Target, ColTime2Target, ColumnCount };
    void addRow(const Dayparts::Part &part);
    QTableWidget *m_table;
};
