#pragma once

// Checks shared by the widget tests: texts shown whole, and screenshots kept for a look.

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QWidget>

#include <string>
#include <vector>

namespace corvane::testing {

// Visible labels and buttons whose text does not fit the space they were given.
inline std::vector<std::string> clippedTexts(const QWidget& root) {
    std::vector<std::string> clipped;
    for (QLabel* label : root.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&root) || label->text().isEmpty()) continue;
        const bool fits = label->wordWrap() ? label->height() >= label->heightForWidth(label->width())
                                            : label->width() >= label->minimumSizeHint().width();
        if (!fits) clipped.push_back(label->text().toStdString());
    }
    for (QAbstractButton* button : root.findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(&root) || button->text().isEmpty()) continue;
        if (button->width() < button->sizeHint().width()) clipped.push_back(button->text().toStdString());
    }
    return clipped;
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
