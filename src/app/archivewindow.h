#pragma once

#include <QDate>
#include <QDialog>

#include <optional>
#include <vector>

class ArchiveModel;
class CarHistory;
class ProtocolTable;
class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;
class QTableWidget;
struct CarRecord;

// "Archiv": the protocols kept in the car history by day, the cars of the one chosen, and the
// way back to it ("Wiederherstellen"). The main window decides what a reopen needs (the
// password) and does it; this window only asks for it.
class ArchiveWindow : public QDialog
{
    Q_OBJECT

public:
    ArchiveWindow(CarHistory *history, QWidget *parent = nullptr);

    // Reads the list again from the history, keeping the chosen protocol when it is still there.
    void refresh();
    void setTargetCaption(const QString &caption);
    void setDailyProtocol(bool on);
    // The protocol chosen in the list; 0 when none.
    qint64 chosenProtocol() const;
    void chooseRow(int row);
    QTableView *list() const { return m_list; }
    ProtocolTable *rows() const { return m_rows; }
    QPushButton *reopenButton() const { return m_reopen; }
    QCheckBox *dailyProtocolBox() const { return m_daily; }
    QPushButton *importButton() const { return m_import; }
    // The cars removed from the chosen protocol, with their reasons, and the button that brings
    // the chosen one back.
    QTableWidget *removedList() const { return m_removed; }
    QPushButton *bringBackButton() const { return m_bringBack; }
    QLabel *noteLabel() const { return m_note; }
    // What the last command did, in a line below the list ("3 Fahrzeuge importiert, …").
    void showNote(const QString &text);
    // Asks the day a protocol file is to be imported into (the file names none); nothing when
    // the user cancels.
    std::optional<QDate> chooseImportDay(const QString &fileName, const QDate &proposed);
    // The text that tells what an import did.
    static QString importedText(int added, int alreadyHeld, const QDate &day);

signals:
    void reopenRequested(qint64 protocolId);
    void dailyProtocolChangeRequested(bool on);
    void importRequested();
    void bringBackRequested(qint64 carId);

private:
    void showChosen();
    void showRemoved(const std::vector<const CarRecord *> &cars);

    CarHistory *m_history;
    ArchiveModel *m_model;
    ProtocolTable *m_rows;
    QTableView *m_list;
    QTableView *m_grid;
    QLabel *m_removedCaption = nullptr;
    QTableWidget *m_removed = nullptr;
    QPushButton *m_bringBack = nullptr;
    QLabel *m_caption;
    QPushButton *m_reopen;
    QCheckBox *m_daily;
    QPushButton *m_import;
    QLabel *m_note;
};
