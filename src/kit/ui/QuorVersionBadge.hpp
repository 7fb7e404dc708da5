#pragma once

#include <QLabel>

#include "kit/app/QuorAppVersion.hpp"

namespace corvane {

// "v" + the short version, with " (build)" when asked, in a monospaced capsule.
class QuorVersionBadge : public QLabel {
    Q_OBJECT

public:
    QuorVersionBadge(const QuorAppVersion& version, bool showBuild, QWidget* parent = nullptr);

    static QString badgeText(const QuorAppVersion& version, bool showBuild);
};

}  // namespace corvane
