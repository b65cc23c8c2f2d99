/*
 * Declares a lamp widget whose state, colour kind, shape and captions are Qt properties. Kind and
 * shape travel as int and are checked in their setters before being stored as enums. The linked
 * label is only referenced, and its text is derived from the value and the two captions.
 */
#pragma once

#include "ledpatterns.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

// A 16 x 16 indicator lamp; optionally keeps a label's caption in step with its state.
class Led : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(int kind READ kind WRITE setKind)
    Q_PROPERTY(int shape READ shape WRITE setShape)
    Q_PROPERTY(QString labelOnText READ labelOnText WRITE setLabelOnText)
    Q_PROPERTY(QString labelOffText READ labelOffText WRITE setLabelOffText)

public:
    using Kind = LedPatterns::Kind;
    using Shape = LedPatterns::Shape;

    explicit Led(QWidget *parent = nullptr);

    bool value() const { return m_value; }
    void setValue(bool value);
    int kind() const { return m_kind; }
    void setKind(int kind);
    int shape() const { return m_shape; }
    void setShape(int shape);
    // Null when no label is linked or the linked one has been destroyed.
    QLabel *labelLinked() const { return m_label; }
    void setLabelLinked(QLabel *label);
    QString labelOnText() const { return m_labelOnText; }
    void setLabelOnText(const QString &text);
    QString labelOffText() const { return m_labelOffText; }
    void setLabelOffText(const QString &text);

    QSize sizeHint() const override { return QSize(16, 16); }

signals:
    // Emitted only when the value really changes; the lamp passes itself so one slot can serve
    // several lamps.
    void valueChanged(Led *sender);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateLabel();

    Kind m_kind = LedPatterns::lkRed;
    bool m_value = false;
    Shape m_shape = LedPatterns::lsCircle;
    // QPointer turns null when the label is deleted, so updateLabel then skips it.
    QPointer<QLabel> m_label;
    QString m_labelOnText;
    QString m_labelOffText;
};
