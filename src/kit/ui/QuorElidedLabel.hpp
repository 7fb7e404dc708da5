#pragma once

#include <QLabel>

namespace corvane {

// A one-line label that shortens its text with an ellipsis to the width it gets
// (at the end or in the middle) and keeps the whole text as its tooltip.
// It carries the property "quorElided" so layout checks know the shortening is meant.
// Texts are shown as they are, never as markup: names and file names come from phones.
class QuorElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit QuorElidedLabel(Qt::TextElideMode mode = Qt::ElideRight, QWidget* parent = nullptr);
    QuorElidedLabel(const QString& text, QWidget* parent, Qt::TextElideMode mode = Qt::ElideRight);

    void setFullText(const QString& text);
    const QString& fullText() const { return fullText_; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    Qt::TextElideMode mode_;
    QString fullText_;
};

}  // namespace corvane
