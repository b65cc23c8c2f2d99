/*
 * Shows the figure settings and the barrier guard times in one form and turns the entries back
 * into values. The constructor builds the fields without loading anything; a caller fills them
 * with setSettings() and setBarrierGuard() and reads them with settings() and barrierGuard(). The
 * settings passed in are also kept in m_given, the base on which settings() lays the edited
 * fields. Each field has its own unit, so the setter and getter of a pair must convert in opposite
 * directions.
 */
#include "figuresettingsdialog.h"

#include "core/configrules.h"
#include "core/timebase.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTime>
#include <QTimeEdit>

namespace {

// "kein Ziel" first, then the same targets the "Bedienungszeit" offers, from 0:10 on: a segment
// is shorter than the whole.
constexpr qint64 kShortestSegmentTargetMs = 10000;
// With 30 steps the list runs from 10000 to 10000 + 29 * 10000 = 300000 ms.
constexpr qint64 kSegmentTargetStepMs = 10000;
constexpr int kSegmentTargets = 30;

// The item data holds the target in milliseconds, which selectTarget() searches and settings()
// reads; 0 means no target.
QComboBox *segmentTargetBox(const QString &objectName, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(objectName);
    box->addItem(FigureSettingsDialog::tr("kein Ziel"), qint64(0));
    for (int i = 0; i < kSegmentTargets; ++i) {
        const qint64 ms = kShortestSegmentTargetMs + i * kSegmentTargetStepMs;
        box->addItem(FormatDuration(DurationMs(ms)), ms);
    }
    box->setMaxVisibleItems(12);
    return box;
}

// Milliseconds a barrier must stay interrupted, "aus" at 0. The flicker of a dirty or badly aimed
// barrier lasts some milliseconds; a car stands seconds at the order point and at the window.
QSpinBox *guardBox(const QString &objectName, const QString &barrier, QWidget *parent)
{
    // The special text replaces the number at the box's minimum, so "aus" depends on the range
    // starting at 0. The step of 500 concerns the arrows only; any whole millisecond can be typed.
    auto *box = new QSpinBox(parent);
    box->setObjectName(objectName);
    box->setRange(0, 60000);
    box->setSingleStep(500);
    box->setSuffix(QStringLiteral(" ms"));
    box->setSpecialValueText(FigureSettingsDialog::tr("aus"));
    box->setToolTip(
        FigureSettingsDialog::tr("Eine kürzere Unterbrechung der Lichtschranke %1 zählt nicht "
                                 "als Fahrzeug (etwa 8000 ms an der Bestellung, 4000 ms an der "
                                 "Kasse)")
            .arg(barrier));
    return box;
}

// Matches by the stored milliseconds, not by the text. An appended value stays in the list for the
// dialog's lifetime, so setting it again finds it and adds no second entry.
void selectTarget(QComboBox *box, qint64 targetMs)
{
    int index = box->findData(targetMs);
    if (index < 0) {
        // A target set elsewhere (by hand in the file) is offered as it is.
        box->addItem(FormatDuration(DurationMs(targetMs)), targetMs);
        index = box->count() - 1;
    }
    box->setCurrentIndex(index);
}

} // namespace

FigureSettingsDialog::FigureSettingsDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FigureSettingsDialog"));
    setWindowTitle(tr("Auswertung"));
    m_dayStart = new QTimeEdit(this);
    m_dayStart->setObjectName(QStringLiteral("BusinessDayStart"));
    m_dayStart->setDisplayFormat(QStringLiteral("HH:mm"));
    m_dayStart->setToolTip(
        tr("Fahrzeuge, die vor dieser Uhrzeit bestellen, zählen zum Vortag (für Filialen, die "
           "nach Mitternacht geöffnet haben)"));
    m_time1Target = segmentTargetBox(QStringLiteral("Time1Target"), this);
    m_time2Target = segmentTargetBox(QStringLiteral("Time2Target"), this);
    // Counted in whole seconds, while FigureSettings holds milliseconds; setSettings() and
    // settings() convert. As in the guard boxes, "aus" is the text of the minimum, 0.
    m_minimumTotal = new QSpinBox(this);
    m_minimumTotal->setObjectName(QStringLiteral("MinimumTotal"));
    m_minimumTotal->setRange(0, 120);
    m_minimumTotal->setSuffix(QStringLiteral(" s"));
    m_minimumTotal->setSpecialValueText(tr("aus"));
    m_minimumTotal->setToolTip(
        tr("Ein Fahrzeug mit kürzerer Gesamtzeit gilt als unplausibel (etwa eine flackernde "
           "Lichtschranke): es bleibt grau im Protokoll und zählt in keiner Auswertung"));
    // Starts at 1, the lowest percentage that FigureSettingsStore accepts when it reads the file.
    m_conspicuousShare = new QSpinBox(this);
    m_conspicuousShare->setObjectName(QStringLiteral("ConspicuousShare"));
    m_conspicuousShare->setRange(1, 100);
    m_conspicuousShare->setSuffix(QStringLiteral(" %"));
    m_conspicuousShare->setToolTip(
        tr("Ein Tag, an dem mehr Fahrzeuge nicht gezählt werden (unplausibel, ohne Bedienung, "
           "vorgezogen, entfernt), heißt in den Auswertungen „auffällig“"));

    m_guardOrder = guardBox(QStringLiteral("GuardOrder"), tr("an der Bestellung"), this);
    m_guardWindow = guardBox(QStringLiteral("GuardWindow"), tr("an der Kasse"), this);

    auto *form = new QFormLayout(this);
    form->addRow(tr("Geschäftstag beginnt um:"), m_dayStart);
    form->addRow(tr("Ziel Zeit 1:"), m_time1Target);
    form->addRow(tr("Ziel Zeit 2:"), m_time2Target);
    form->addRow(tr("Mindestgesamtzeit:"), m_minimumTotal);
    form->addRow(tr("Auffällig ab nicht gezählten:"), m_conspicuousShare);
    form->addRow(tr("Mindestunterbrechung Bestellung:"), m_guardOrder);
    form->addRow(tr("Mindestunterbrechung Kasse:"), m_guardWindow);
    auto *note
        = new QLabel(tr("Das Ziel der Gesamtzeit ist die Bedienungszeit der Einstellungen. Eine "
                        "Tageszeit kann eigene Ziele haben (Statistik, Tageszeiten...)."),
            this);
    note->setWordWrap(true);
    form->addRow(note);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Abbrechen"));
    form->addRow(buttons);
    // The base slots suffice, since the fields limit their own values. Closing with OK stores
    // nothing here; the caller has to fetch the result.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Has to run before settings() is used, because it also sets the base copy that carries the values
// without a field.
void FigureSettingsDialog::setSettings(const FigureSettings &settings)
{
    m_given = settings;
    // The minute of the day is counted from midnight: 270 * 60 = 16200 seconds gives 04:30.
    m_dayStart->setTime(QTime(0, 0).addSecs(settings.dayStartMinute * 60));
    selectTarget(m_time1Target, settings.time1TargetMs);
    selectTarget(m_time2Target, settings.time2TargetMs);
    m_minimumTotal->setValue(int(settings.minimumTotalMs / 1000));
    // Rounded, because a share such as 0.29 times 100 can come out just below 29 in floating point
    // and would lose a per cent if cut off.
    m_conspicuousShare->setValue(qRound(settings.conspicuousShare * 100));
}

// Starts from the copy given last, so a member added to FigureSettings without a field here passes
// through unchanged.
FigureSettings FigureSettingsDialog::settings() const
{
    FigureSettings s = m_given;
    // 04:30 is 16200000 ms since midnight, and divided by 60000 gives 270 again.
    s.dayStartMinute = m_dayStart->time().msecsSinceStartOfDay() / 60000;
    s.time1TargetMs = m_time1Target->currentData().toLongLong();
    s.time2TargetMs = m_time2Target->currentData().toLongLong();
    s.minimumTotalMs = qint64(m_minimumTotal->value()) * 1000;
    s.conspicuousShare = m_conspicuousShare->value() / 100.0;
    return s;
}

// A spin box limits what it is given to its range, so a value over 60000 ms shows as 60000.
void FigureSettingsDialog::setBarrierGuard(const BarrierGuardSettings &guard)
{
    m_guardOrder->setValue(guard.orderMs);
    m_guardWindow->setValue(guard.windowMs);
}

// Given by position: the order point first, then the window, as BarrierGuardSettings declares
// them.
BarrierGuardSettings FigureSettingsDialog::barrierGuard() const
{
    return { m_guardOrder->value(), m_guardWindow->value() };
}
