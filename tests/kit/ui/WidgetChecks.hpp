#pragma once

// Checks shared by the widget tests of the kit and of the studio: what a person would see
// as broken (texts cut off by their widget, widgets placed outside their window, views that
// render nearly nothing), and screenshots kept for a look.

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace corvane::testing {

// "ClassName 'objectName' “text”", to name a widget in a failure message.
inline std::string describeWidget(const QWidget* widget, const QString& text) {
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty()) name += QStringLiteral(" '%1'").arg(widget->objectName());
    if (!text.isEmpty()) name += QStringLiteral(" \u201C%1\u201D").arg(text.left(60));
    return name.toStdString();
}

// The width a label's text needs on one line per paragraph.
inline int labelTextWidth(const QLabel* label) {
    const QString text = label->text();
    if (Qt::mightBeRichText(text) && label->textFormat() != Qt::PlainText) {
        QTextDocument document;
        document.setDefaultFont(label->font());
        document.setHtml(text);
        document.setDocumentMargin(0);
        return static_cast<int>(document.idealWidth());
    }
    int widest = 0;
    const QFontMetrics metrics(label->font());
    for (const auto& line : text.split(QLatin1Char('\n'))) widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

// Widgets that show a shortened text on purpose carry the property "quorElided".
inline bool isDeliberatelyElided(const QWidget* widget) { return widget->property("quorElided").toBool(); }

inline bool insideScrollArea(const QWidget* widget, const QWidget* window) {
    for (const QWidget* parent = widget->parentWidget(); parent && parent != window; parent = parent->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(parent)) return true;
    return false;
}

// Every visible label and button of `window` (a window or any widget) whose text does not
// fit: smaller than its size hint, wider than its widget while not word-wrapped and not
// deliberately elided, or taller than it; and every one that lies outside `window`.
// Widgets in scroll areas may lie outside the visible part; their text is still checked.
inline std::vector<std::string> auditView(const QWidget* window) {
    std::vector<std::string> problems;
    const QRect bounds = window->rect();
    const auto check = [&](const QWidget* widget, const QString& text, int needed, int available, int neededHeight,
                           int availableHeight) {
        if (needed > available)
            problems.push_back(describeWidget(widget, text) + " needs " + std::to_string(needed) + " px, has " +
                               std::to_string(available));
        if (neededHeight > availableHeight)
            problems.push_back(describeWidget(widget, text) + " needs " + std::to_string(neededHeight) +
                               " px of height, has " + std::to_string(availableHeight));
        const QRect placed(widget->mapTo(window, QPoint(0, 0)), widget->size());
        if (!insideScrollArea(widget, window) && !bounds.contains(placed))
            problems.push_back(describeWidget(widget, text) + " lies outside its window");
    };
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(window) || label->text().isEmpty()) continue;
        // Shorter than its one-line size hint, or than the height its wrapped text needs: cut off.
        const bool fits = label->wordWrap() ? label->height() >= label->heightForWidth(label->width())
                                            : label->width() >= label->minimumSizeHint().width();
        if (!fits) problems.push_back(describeWidget(label, label->text()) + " is smaller than its size hint");
        if (isDeliberatelyElided(label)) continue;
        const int available = label->contentsRect().width() - 2 * label->margin() - 2 * std::max(0, label->indent());
        const int lines = static_cast<int>(label->text().count(QLatin1Char('\n'))) + 1;
        const int neededHeight = label->wordWrap() ? label->heightForWidth(label->width()) - 2 * label->margin()
                                                   : QFontMetrics(label->font()).height() * lines;
        check(label, label->text(), label->wordWrap() ? 0 : labelTextWidth(label), available, neededHeight,
              label->contentsRect().height() - 2 * label->margin());
    }
    for (const QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(window) || isDeliberatelyElided(button)) continue;
        // A button narrower than it asks to be cuts its text or icon.
        const int needed = button->text().isEmpty() ? 0 : button->sizeHint().width();
        check(button, button->text(), needed, button->width(), button->text().isEmpty() ? 0 : button->minimumSizeHint().height(),
              button->height());
    }
    return problems;
}

// The share of pixels that differ clearly from the most common colour: near zero for an
// empty (blank or single-colour) rendering.
inline double detailShare(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    if (image.isNull() || image.width() * image.height() == 0) return 0.0;
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
    QRgb common = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            common = it.key();
        }
    const auto distance = [common](QRgb pixel) {
        return std::abs(qRed(pixel) - qRed(common)) + std::abs(qGreen(pixel) - qGreen(common)) +
               std::abs(qBlue(pixel) - qBlue(common));
    };
    long differing = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (distance(image.pixel(x, y)) > 48) ++differing;
    return static_cast<double>(differing) / (static_cast<double>(image.width()) * image.height());
}

// True when some pixel of `image` is within `tolerance` (per channel) of `colour`.
inline bool containsColour(const QImage& source, const QColor& colour, int tolerance = 24) {
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) > 200 && std::abs(qRed(pixel) - colour.red()) <= tolerance &&
                std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
                std::abs(qBlue(pixel) - colour.blue()) <= tolerance)
                return true;
        }
    return false;
}

// Saves what the widget shows as <executable folder>/screenshots/<name>.png; the file's path.
inline QString saveScreenshot(QWidget& widget, const QString& name) {
    QDir folder(QCoreApplication::applicationDirPath());
    folder.mkpath(QStringLiteral("screenshots"));
    const QString path = folder.filePath(QStringLiteral("screenshots/") + name + QStringLiteral(".png"));
    widget.grab().save(path);
    return path;
}

}  // namespace corvane::testing
