/*
 * Paints the board for a second screen from the state that BoardModel holds; the window keeps no
 * figures of its own. A change in the model repaints everything, a tick only the lane and the
 * header. Each paint works out the rectangles with LayoutBoard() from the current size and calls
 * the painters whose area is touched. Sizes and fonts follow from one unit, so the picture grows
 * with the window. Colours tell at a glance whether a time is within its goal.
 */
#include "boardwindow.h"

#include "core/figurerules.h"
#include "core/timebase.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace {

const QColor kBackground(0, 0, 0);
const QColor kPanel(24, 24, 24);
const QColor kTile(36, 36, 36);
const QColor kText(235, 235, 235);
const QColor kDim(160, 160, 160);
const QColor kOk(48, 208, 48);
const QColor kOver(255, 64, 64);
const QColor kBar(74, 144, 226);
const QColor kAlert(192, 0, 0);
const QColor kPlace(255, 200, 40);

// Sizes worked out from a very small window can reach zero or less, which Qt refuses as a pixel
// size; the lower limit of 1 keeps the font valid.
QFont boardFont(int pixelSize, bool bold = false)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(std::max(1, pixelSize));
    font.setBold(bold);
    return font;
}

// The comparison is left to FigureRules so that tiles and segment lines are coloured by the same
// rule.
QColor againstGoal(qint64 ms, qint64 goalMs)
{
    return FigureRules::WithinTarget(ms, goalMs) ? kOk : kOver;
}

QString durationText(qint64 ms)
{
    return FormatDuration(DurationMs(ms));
}

} // namespace

// A free function, yet its texts are looked up in the translation context of BoardWindow. The
// barrier case leaves the switch, so the last line also serves as the return for any other value.
QString AlertText(const Alert &alert)
{
    switch (alert.kind) {
    case AlertKind::OverGoal:
        return BoardWindow::tr("Fahrzeug %1 über der Bedienungszeit").arg(alert.carNumber);
    case AlertKind::Queue:
        return BoardWindow::tr("Warteschlange: %1 Fahrzeuge").arg(alert.queueLength);
    case AlertKind::Barrier:
        break;
    }
    return BoardWindow::tr("Lichtschranke: %1").arg(alert.warning);
}

QString ChainPlaceText(int place, int sites)
{
    return QCoreApplication::translate("BoardWindow", "Platz %1 von %2").arg(place).arg(sites);
}

// Example for 1280 x 720: the unit is min(20, 21) = 20 and the gap 10. The header takes 0 to 59,
// the alerts 60 to 99, and the panels start at 110. The lane is 384 wide, from 886 to 1269; the
// two columns beside it are 428 wide each. The tiles are 335 high, and both charts and lane end at
// 709.
BoardLayout LayoutBoard(const QSize &size)
{
    BoardLayout l;
    const int w = size.width();
    const int h = size.height();
    // The tighter side decides, so the text fits in wide and in tall windows. Below 480 x 288 the
    // unit stays at 8 and the strips no longer shrink.
    l.unit = std::max(8, std::min(h / 36, w / 60));
    const int gap = l.unit / 2;
    l.header = QRect(0, 0, w, l.unit * 3);
    l.alerts = QRect(gap, l.header.bottom() + 1, w - 2 * gap, l.unit * 2);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1 to reach the first one
    // below it.
    const int top = l.alerts.bottom() + 1 + gap;
    const int laneWidth = w * 3 / 10;
    const int left = w - laneWidth - 3 * gap;
    const int tilesHeight = (h - top) * 11 / 20;
    const int half = (left - gap) / 2;
    l.daypart = QRect(gap, top, half, tilesHeight);
    // Takes what the first column leaves and not half again, so the odd pixel lost in halving ends
    // up here.
    l.wholeDay = QRect(gap * 2 + half, top, left - half - gap, tilesHeight);
    l.lane = QRect(left + 2 * gap, top, laneWidth, h - top - gap);
    const int chartsTop = top + tilesHeight + gap;
    const int chartsHeight = h - chartsTop - gap;
    l.hours = QRect(gap, chartsTop, half, chartsHeight);
    l.lastHour = QRect(gap * 2 + half, chartsTop, left - half - gap, chartsHeight);
    return l;
}

// The model is not owned and is read at each paint, so it must outlive the window. Qt::Window
// makes this a window of its own even with a parent.
BoardWindow::BoardWindow(BoardModel *board, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_board(board)
{
    setObjectName(QStringLiteral("BoardWindow"));
    setWindowTitle(tr("Anzeigetafel"));
    // Qt no longer clears the area before painting; paintEvent() must therefore fill all it is
    // asked to paint, or old pixels would remain.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(m_board, &BoardModel::changed, this, qOverload<>(&QWidget::update));
    connect(m_board, &BoardModel::ticked, this, [this] {
        // Worked out at each tick, since the window may have been resized in the meantime.
        const BoardLayout l = LayoutBoard(size());
        update(l.lane);
        update(l.header);
    });
}

// Puts the board on the first screen that does not hold the main window, in full screen there.
// With a single screen it becomes an ordinary window in the middle.
void BoardWindow::showOnScreenBeside(QWidget *mainWindow)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    // windowHandle() is null until the main window has a native window; the primary screen is
    // assumed until then.
    QScreen *own = mainWindow && mainWindow->windowHandle() ? mainWindow->windowHandle()->screen()
                                                            : QGuiApplication::primaryScreen();
    QScreen *target = own;
    for (QScreen *screen : screens) {
        if (screen != own) {
            target = screen;
            break;
        }
    }
    if (target != own) {
        // The geometry comes first because full screen is taken on the screen where the window
        // lies.
        setGeometry(target->geometry());
        showFullScreen();
    } else {
        // Only one screen: a window within it that the user places, full screen with F11.
        const QRect room = own ? own->availableGeometry() : QRect(0, 0, 1280, 720);
        // On a screen with 1920 x 1040 free this gives 1152 x 648; with 1000 x 600 free it gives
        // 900 x 540. It multiplies before it divides: 9 / 10 alone would be 0 in integers.
        QRect frame(QPoint(), room.size().boundedTo(QSize(1280, 720)) * 9 / 10);
        frame.moveCenter(room.center());
        setGeometry(frame);
        showNormal();
    }
    raise();
    activateWindow();
}

// Escape works in two steps: it leaves full screen first and closes the window only when pressed
// again. Other keys go to the base class, so that they can be passed on.
void BoardWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F11) {
        isFullScreen() ? showNormal() : showFullScreen();
    } else if (event->key() == Qt::Key_Escape) {
        if (isFullScreen()) {
            showNormal();
        } else {
            close();
        }
    } else {
        QWidget::keyPressEvent(event);
    }
}

void BoardWindow::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    const BoardLayout l = LayoutBoard(size());
    const BoardState &s = m_board->state();
    // Between the model's changes only the lane and the clock ask to be painted: the rest, with
    // its large text, is left alone.
    const QRegion dirty = event->region();
    // With lane and header both due, this bounding rectangle also spans panels that are not; Qt
    // clips the painting to the region itself, so those keep their picture. The tests below use
    // the region for the same reason.
    p.fillRect(event->rect(), kBackground);
    if (dirty.intersects(l.header)) {
        paintHeader(p, l);
    }
    if (dirty.intersects(l.alerts)) {
        paintAlerts(p, l);
    }
    if (dirty.intersects(l.daypart)) {
        // Both texts go into one arg() call, so a percent sign in the daypart's name is not taken
        // for a placeholder.
        paintFigures(p, l.daypart, l.unit,
            QStringLiteral("%1 (%2)").arg(s.daypartName, s.daypartRange), s.daypart);
    }
    if (dirty.intersects(l.wholeDay)) {
        paintFigures(p, l.wholeDay, l.unit, tr("Ganzer Tag"), s.wholeDay);
    }
    if (dirty.intersects(l.lane)) {
        paintLane(p, l.lane, l.unit);
    }
    if (dirty.intersects(l.hours)) {
        paintHours(p, l.hours, l.unit);
    }
    if (dirty.intersects(l.lastHour)) {
        paintLastHour(p, l.lastHour, l.unit);
    }
}

// Laid out from the right: first the clock, then the badge, and the title gets what is left. The
// metrics belong to the font set here and are used for all three, so the font must not change in
// between.
void BoardWindow::paintHeader(QPainter &p, const BoardLayout &l) const
{
    const BoardState &s = m_board->state();
    p.fillRect(l.header, QColor(17, 17, 17));
    p.setPen(kText);
    p.setFont(boardFont(l.unit * 2, true));
    const QRect inner = l.header.adjusted(l.unit, 0, -l.unit, 0);
    const QString clock = QLocale().toString(m_board->state().now.time(), QStringLiteral("HH:mm"));
    p.drawText(inner, Qt::AlignRight | Qt::AlignVCenter, clock);
    const QFontMetrics metrics(p.font());
    int right = inner.right() - metrics.horizontalAdvance(clock) - l.unit;
    if (s.chainPlace > 0) {
        // The place in the chain beside the clock, set apart like a badge.
        const QString place = ChainPlaceText(s.chainPlace, s.chainSites);
        // Half a unit of space on each side of the text; the badge is 2 units high in the middle
        // of the 3 unit header.
        const int width = metrics.horizontalAdvance(place) + l.unit;
        const QRect badge(right - width, inner.top() + l.unit / 2, width, l.unit * 2);
        p.fillRect(badge, kPlace);
        p.setPen(kBackground);
        p.drawText(badge, Qt::AlignCenter, place);
        p.setPen(kText);
        right = badge.left() - l.unit;
    }
    // The day in full where there is room, shorter where the place takes it.
    const QRect title(inner.left(), inner.top(), std::max(0, right - inner.left()), inner.height());
    // Three steps when room is short: the long date, the short date, and at last the short one cut
    // with an ellipsis.
    QString text = tr("Anzeigetafel – %1").arg(QLocale().toString(s.day, QLocale::LongFormat));
    if (metrics.horizontalAdvance(text) > title.width()) {
        text = tr("Anzeigetafel – %1").arg(QLocale().toString(s.day, QLocale::ShortFormat));
    }
    p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
        metrics.elidedText(text, Qt::ElideRight, title.width()));
}

void BoardWindow::paintAlerts(QPainter &p, const BoardLayout &l) const
{
    const std::vector<Alert> &alerts = m_board->state().alerts;
    // The strip stays plain background without alerts. Its place is kept in the layout, so the
    // panels do not jump when an alert comes or goes.
    if (alerts.empty()) {
        return;
    }
    p.fillRect(l.alerts, kAlert);
    p.setPen(Qt::white);
    p.setFont(boardFont(l.unit * 3 / 2, true));
    QStringList texts;
    for (const Alert &alert : alerts) {
        texts << AlertText(alert);
    }
    p.drawText(l.alerts.adjusted(l.unit, 0, -l.unit, 0), Qt::AlignLeft | Qt::AlignVCenter,
        texts.join(QStringLiteral("   ·   ")));
}

// Draws one panel: title, four tiles in two rows, and a line for each segment that has a goal and
// cars. The lines are reserved first and the tiles share the rest. For the 428 x 335 panel of a
// 1280 x 720 window with one segment, the grid is 245 high and a tile 199 x 117.
void BoardWindow::paintFigures(QPainter &p, const QRect &r, int unit, const QString &title,
    const Statistics::GroupFigures &figures) const
{
    using Statistics::Measure;
    const BoardState &s = m_board->state();
    p.fillRect(r, kPanel);
    p.setPen(kDim);
    p.setFont(boardFont(unit * 3 / 2, true));
    const QRect titleRect(r.left() + unit / 2, r.top(), r.width() - unit, unit * 2);
    p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, title);

    const Statistics::DurationFigures &total = figures.of(Measure::Total);
    const bool any = total.count > 0;
    // Without finished times there is no mean to judge, so the colour stays neutral and the tiles
    // show a dash. The share within the goal takes its colour from the mean too, not from a limit
    // of its own.
    const QColor verdict = any ? againstGoal(total.meanMs, s.goalMs) : kText;
    struct Tile
    {
        QString label;
        QString value;
        QColor colour;
    };
    const Tile tiles[] = {
        { tr("Fahrzeuge"), QString::number(figures.finishedCars), kText },
        { tr("Im Ziel"),
            any ? Statistics::ShareText(figures.shareWithinTarget(Measure::Total))
                : QStringLiteral("–"),
            verdict },
        { tr("Durchschnitt"), any ? durationText(total.meanMs) : QStringLiteral("–"), verdict },
        { tr("Median"), any ? durationText(total.medianMs) : QStringLiteral("–"), kText },
    };
    // The segments with a goal take a line each below the tiles.
    std::vector<Measure> segments;
    for (Measure m : { Measure::Time1, Measure::Time2 }) {
        if (figures.hasTarget(m) && figures.of(m).count > 0) {
            segments.push_back(m);
        }
    }
    const int segmentHeight = int(segments.size()) * unit * 2;
    const QRect grid(r.left() + unit / 2, titleRect.bottom() + 1, r.width() - unit,
        r.bottom() - titleRect.bottom() - unit / 2 - segmentHeight);
    const int tileW = (grid.width() - unit / 2) / 2;
    const int tileH = (grid.height() - unit / 2) / 2;
    for (int i = 0; i < 4; ++i) {
        // The remainder picks the column and the quotient the row: tiles 0 and 1 on top, 2 and 3
        // below.
        const QRect t(grid.left() + (i % 2) * (tileW + unit / 2),
            grid.top() + (i / 2) * (tileH + unit / 2), tileW, tileH);
        p.fillRect(t, kTile);
        p.setPen(kDim);
        p.setFont(boardFont(unit));
        p.drawText(
            t.adjusted(unit / 2, unit / 4, 0, 0), Qt::AlignLeft | Qt::AlignTop, tiles[i].label);
        p.setPen(tiles[i].colour);
        // Bounded by height and width: a tile of 199 x 117 gives min(64, 49) = 49, so a longer
        // time still fits across.
        p.setFont(boardFont(std::min(tileH * 11 / 20, tileW / 4), true));
        p.drawText(t.adjusted(0, unit, 0, 0), Qt::AlignCenter, tiles[i].value);
    }
    int y = grid.bottom() + unit / 2;
    for (Measure m : segments) {
        const Statistics::DurationFigures &d = figures.of(m);
        // Only the two measures gathered above get here; a third one added there would be held
        // against the goal of Time2 unless this choice grows with it.
        const qint64 goal = m == Measure::Time1 ? s.time1GoalMs : s.time2GoalMs;
        const QRect line(r.left() + unit / 2, y, r.width() - unit, unit * 2);
        p.setFont(boardFont(unit * 5 / 4, true));
        p.setPen(againstGoal(d.meanMs, goal));
        p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
            tr("%1:  Ø %2   Median %3   Im Ziel %4")
                .arg(Statistics::MeasureName(m), durationText(d.meanMs), durationText(d.medianMs),
                    Statistics::ShareText(figures.shareWithinTarget(m))));
        y += unit * 2;
    }
}

void BoardWindow::paintLane(QPainter &p, const QRect &r, int unit) const
{
    const BoardState &s = m_board->state();
    p.fillRect(r, kPanel);
    p.setPen(kDim);
    p.setFont(boardFont(unit * 3 / 2, true));
    p.drawText(QRect(r.left() + unit / 2, r.top(), r.width() - unit, unit * 2),
        Qt::AlignLeft | Qt::AlignVCenter, tr("Fahrspur"));
    if (s.lane.empty()) {
        p.setFont(boardFont(unit));
        p.drawText(r.adjusted(unit / 2, unit * 2, -unit / 2, 0), Qt::AlignLeft | Qt::AlignTop,
            tr("Keine Fahrzeuge in der Spur"));
        return;
    }
    // Room for the lane's five places; the car at the window on top.
    const int rowHeight = std::min((r.height() - unit * 2) / 5, unit * 6);
    int y = r.top() + unit * 2;
    for (const BoardLaneCar &car : s.lane) {
        const QRect row(r.left() + unit / 2, y, r.width() - unit, rowHeight - unit / 4);
        p.fillRect(row, kTile);
        p.setPen(kDim);
        p.setFont(boardFont(unit));
        p.drawText(row.adjusted(unit / 2, unit / 4, 0, 0), Qt::AlignLeft | Qt::AlignTop,
            car.atWindow ? tr("Fahrzeug %1 · am Schalter").arg(car.number)
                         : tr("Fahrzeug %1").arg(car.number));
        // Here the state has already decided about the goal; the window does not compare again.
        p.setPen(car.overGoal ? kOver : kOk);
        p.setFont(boardFont(rowHeight * 11 / 20, true));
        p.drawText(row.adjusted(0, unit, -unit / 2, 0), Qt::AlignRight | Qt::AlignVCenter,
            durationText(car.runningMs));
        y += rowHeight;
    }
}

// The busiest hour fills the chart and the others are drawn in proportion to it, so bar heights
// cannot be compared between days.
void BoardWindow::paintHours(QPainter &p, const QRect &r, int unit) const
{
    const BoardState &s = m_board->state();
    p.fillRect(r, kPanel);
    p.setPen(kDim);
    p.setFont(boardFont(unit * 3 / 2, true));
    p.drawText(QRect(r.left() + unit / 2, r.top(), r.width() - unit, unit * 2),
        Qt::AlignLeft | Qt::AlignVCenter, tr("Fahrzeuge je Stunde"));
    const QRect chart = r.adjusted(unit / 2, unit * 2, -unit / 2, -unit * 3 / 2);
    // At least 1, so that a day without cars does not divide by zero below.
    const int most = std::max(1, *std::max_element(s.carsPerHour.begin(), s.carsPerHour.end()));
    const double barW = chart.width() / double(Statistics::kHoursPerDay);
    p.setFont(boardFont(unit * 4 / 5));
    for (int h = 0; h < Statistics::kHoursPerDay; ++h) {
        const int n = s.carsPerHour[size_t(h)];
        // Multiplied before dividing, as these are integers: 3 cars of at most 12 in a chart 185
        // high give 46, whereas 3 / 12 first would give 0.
        const int height = chart.height() * n / most;
        const QRectF bar(chart.left() + h * barW + 1, chart.bottom() - height, barW - 2, height);
        p.fillRect(bar, kBar);
        // A label at every third hour may use the width of three bars, so neighbours do not run
        // into each other.
        if (h % 3 == 0) {
            p.setPen(kDim);
            p.drawText(QRectF(chart.left() + h * barW, chart.bottom() + 2, barW * 3, unit * 1.2),
                Qt::AlignLeft | Qt::AlignTop, QString::number(h));
        }
    }
}

void BoardWindow::paintLastHour(QPainter &p, const QRect &r, int unit) const
{
    const BoardState &s = m_board->state();
    p.fillRect(r, kPanel);
    p.setPen(kDim);
    p.setFont(boardFont(unit * 3 / 2, true));
    p.drawText(QRect(r.left() + unit / 2, r.top(), r.width() - unit, unit * 2),
        Qt::AlignLeft | Qt::AlignVCenter, tr("Letzte Stunde"));
    const QRect chart = r.adjusted(unit / 2, unit * 2, -unit / 2, -unit * 3 / 2);
    // The goal as a line; each car a bar at the moment it ordered, as high as its total.
    qint64 most = std::max<qint64>(s.goalMs, 1);
    // The scale starts from the goal and grows with the longest car, so the goal line stays within
    // the chart even when all cars were quicker.
    for (const BoardRecentCar &car : s.lastHour) {
        most = std::max(most, car.totalMs);
    }
    // A tenth of headroom: with a goal of 200000 ms and a longest car of 300000 ms the top stands
    // for 330000 ms. With neither goal nor cars, 1 * 11 / 10 remains 1, so the divisor is not
    // zero.
    most = most * 11 / 10;
    // Four fifths of a minute's width, but never under 2 pixels, so that a bar stays visible in a
    // narrow chart.
    const double barW = std::max(2.0, chart.width() / 60.0 * 0.8);
    for (const BoardRecentCar &car : s.lastHour) {
        // The right edge is now and the width stands for 3600 seconds. In a chart 408 wide, a car
        // from 900 seconds ago has its bar end 102 pixels before that edge.
        const double x = chart.right() - chart.width() * car.secondsAgo / 3600.0 - barW;
        const double height = chart.height() * double(car.totalMs) / double(most);
        p.fillRect(QRectF(x, chart.bottom() - height, barW, height), car.withinGoal ? kOk : kOver);
    }
    // Drawn after the bars so that they do not hide it, and left out without a goal, where it
    // would lie on the base line.
    if (FigureRules::HasTarget(s.goalMs)) {
        const double y = chart.bottom() - chart.height() * double(s.goalMs) / double(most);
        p.setPen(QPen(kText, 1, Qt::DashLine));
        p.drawLine(QPointF(chart.left(), y), QPointF(chart.right(), y));
    }
    p.setPen(kDim);
    p.setFont(boardFont(unit * 4 / 5));
    // Both captions share one rectangle below the chart and differ only in their alignment.
    p.drawText(QRect(chart.left(), chart.bottom() + 2, chart.width(), unit * 3 / 2),
        Qt::AlignLeft | Qt::AlignTop, tr("vor 60 min"));
    p.drawText(QRect(chart.left(), chart.bottom() + 2, chart.width(), unit * 3 / 2),
        Qt::AlignRight | Qt::AlignTop, tr("jetzt"));
}
