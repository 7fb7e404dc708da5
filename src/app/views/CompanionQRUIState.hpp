#pragma once

#include <QObject>

namespace corvane {

// What the companion tab remembers while it is shown.
class CompanionQRUIState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isShareDropTargeted READ isShareDropTargeted WRITE setShareDropTargeted NOTIFY
                   isShareDropTargetedChanged)

public:
    using QObject::QObject;

    // Files are being dragged over the download queue.
    bool isShareDropTargeted() const { return isShareDropTargeted_; }
    void setShareDropTargeted(bool targeted);

signals:
    void isShareDropTargetedChanged();

private:
    bool isShareDropTargeted_ = false;
};

}  // namespace corvane
