#pragma once

#include "stats/shifts.h"

#include <QDialog>

class QTableWidget;

// Lets the user name the crew's shifts and set where each begins; each runs to the next one's
// start, the last over midnight.
class ShiftDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ShiftDialog(const Shifts &shifts, QWidget *parent = nullptr);
    // The shifts as entered, by their starts; valid once the dialog was accepted.
    std::vector<Shifts::Part> parts() const;

public slots:
    void accept() override;

private:
    enum Column { ColName, ColStart, ColumnCount };
    void addRow(const Shifts::Part &part);
    QTableWidget *m_table;
};
