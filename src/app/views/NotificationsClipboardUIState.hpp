#pragma once

#include <QObject>
#include <QString>

namespace corvane {

// What the inbox tab remembers while it is shown: the search and the text being composed.
class NotificationsClipboardUIState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    Q_PROPERTY(QString composeText READ composeText WRITE setComposeText NOTIFY composeTextChanged)

public:
    using QObject::QObject;

    const QString& searchQuery() const { return searchQuery_; }
    void setSearchQuery(const QString& query);
    const QString& composeText() const { return composeText_; }
    void setComposeText(const QString& text);

signals:
    void searchQueryChanged();
    void composeTextChanged();

private:
    QString searchQuery_;
    QString composeText_;
};

}  // namespace corvane
