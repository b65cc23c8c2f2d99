#pragma once

#include <QLabel>

// A one-line label that shows as much of its text as its width allows, ending in "…", and
// shows the whole text as its tool tip while it is cut. It asks for its text's width but takes
// less, so that a long text never widens the window it sits in. text() is the whole text.
class ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget *parent = nullptr);
    explicit ElidedLabel(const QString &text, QWidget *parent = nullptr);

    // True while the text does not fit and is shown cut.
    bool isElided() const;
    // What is painted.
    QString displayedText() const;
    // The tool tip shown: the whole text while it is cut, the label's own tool tip otherwise.
    QString effectiveToolTip() const;

    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int textRoom() const;
};
