#pragma once

#include <QObject>
#include <QRandomGenerator>

class QTimer;
class MainWindow;

// Drives the program as a busy lane would, as fast as it can: random accepted events, now and
// then a new protocol or a deleted row. After each change it prints one line that describes the
// protocol: "P <digest>" when the change is about to be stored, "C <digest>" once it is. A
// crash test kills the program at a random moment and compares the protocol the next start
// restores with those lines. Started by the command-line option --drive-simulated-cars=<seed>;
// --drive-interval=<ms> spaces the events out, like a lane seen in a demonstration.
class SimulatedTraffic : public QObject
{
    Q_OBJECT

public:
    SimulatedTraffic(MainWindow *form, quint32 seed, int intervalMs = 0);

    // The protocol in one line: its row count and a hash of every cell.
    static QByteArray describe(const MainWindow &form);
    static void print(char kind, const MainWindow &form);

private:
    void step();

    MainWindow *m_form;
    QRandomGenerator m_random;
    QTimer *m_timer;
};
