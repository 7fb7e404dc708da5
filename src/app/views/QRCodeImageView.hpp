#pragma once

#include <QImage>
#include <QWidget>

#include <optional>

#include "core/companion/LinkNetworkHelpers.hpp"

namespace corvane {

// A QR code on a white square of `side` pixels. The code's own pixels are drawn one to one
// (whole-number scaling on high-density screens, never smoothed) so cameras read crisp modules;
// the code already carries its quiet zone and the white margin around it only adds to it.
class QRCodeImageView : public QWidget {
    Q_OBJECT

public:
    explicit QRCodeImageView(int side, QWidget* parent = nullptr);

    void setImage(const std::optional<QRCodeImage>& image);
    bool hasImage() const { return !image_.isNull(); }
    // The code as drawn: one pixel per module pixel, dark on white.
    const QImage& image() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
};

}  // namespace corvane
