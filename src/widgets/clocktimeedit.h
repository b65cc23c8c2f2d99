#pragma once

#include <QLineEdit>

#include <optional>

// A time of day typed as "18:30", "18.30", "1830" or "18". Whatever was clicked, the first key
// typed after the editor takes the focus starts the time anew, so that a time typed whole is
// taken whole (a sectioned editor clicked at its minutes took "18:30" as 0:30); it shows as
// "HH:mm" once left.
class ClockTimeEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit ClockTimeEdit(QWidget *parent = nullptr);

    // Minutes after midnight; nothing while the text is no time of day.
    std::optional<int> minuteOfDay() const;
    void setMinuteOfDay(int minute);

    // The minutes after midnight of such a text; nothing for a text that is no time of day.
    static std::optional<int> ParseClockTime(const QString &text);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_startAnew = false;
};
