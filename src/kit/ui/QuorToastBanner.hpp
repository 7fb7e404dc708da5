#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QParallelAnimationGroup;

namespace corvane {

// A message banner at the bottom of its host widget (padded 22). It enters and leaves
// by moving up from the bottom edge while fading, over 0.2 s with ease-in-out.
class QuorToastBanner : public QWidget {
    Q_OBJECT

public:
    static constexpr int animationMilliseconds = 200;
    static constexpr int bottomPadding = 22;

    explicit QuorToastBanner(QWidget* host);

    // Shows the message (an error in the warning colour); a shown banner just changes its text.
    void showMessage(const QString& message, bool isError);
    // Slides the banner out; nothing when it is hidden.
    void dismiss();
    QString message() const;
    bool isError() const { return isError_; }
    // Shown or on its way in.
    bool isPresented() const { return presented_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRect restingGeometry() const;
    void animate(bool in);

    QLabel* label_;
    bool isError_ = false;
    bool presented_ = false;
    QPointer<QParallelAnimationGroup> animation_;
};

}  // namespace corvane
