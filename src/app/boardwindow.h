#pragma once

#include "board/boardmodel.h"

#include <QRect>
#include <QWidget>

// The alert in the words of the status bar and the board.
QString AlertText(const Alert &alert);
// "Platz 3 von 12": the site's place in the chain today.
QString ChainPlaceText(int place, int sites);

// Where the board's parts go in a window of the given size: a header with the daypart and the
// clock, a strip for the alerts, the tiles of the daypart and of the day, the lane on the right,
// the cars per hour and the last hour below the tiles. unit is the height of a line of small
// text; every font is a multiple of it, so the board reads from across the room at any size.
struct BoardLayout
{
    QRect header;
    QRect alerts;
    QRect daypart;
    QRect wholeDay;
    QRect lane;
    QRect hours;
    QRect lastHour;
    int unit = 0;
};
BoardLayout LayoutBoard(const QSize &size);

// "Anzeigetafel": the board for a second screen, full screen there. It only paints what the
// board model holds; between the model's changes only the lane is repainted.
class BoardWindow : public QWidget
{
    Q_OBJECT

public:
    explicit BoardWindow(BoardModel *board, QWidget *parent = nullptr);

    // Full screen on a screen other than the main window's when there is one.
    void showOnScreenBeside(QWidget *mainWindow);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void paintHeader(QPainter &p, const BoardLayout &l) const;
    void paintAlerts(QPainter &p, const BoardLayout &l) const;
    void paintFigures(QPainter &p, const QRect &r, int unit, const QString &title,
        const Statistics::GroupFigures &figures) const;
    void paintLane(QPainter &p, const QRect &r, int unit) const;
    void paintHours(QPainter &p, const QRect &r, int unit) const;
    void paintLastHour(QPainter &p, const QRect &r, int unit) const;

    BoardModel *m_board;
};
