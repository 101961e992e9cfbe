#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QPushButton;
class SearchField;

// The bar above a browser's list: an icon, a title and a "[KEY]" beside it, a subtitle under
// them, a search field and a refresh button. `name` prefixes the object names of its parts
// ("<name>Toolbar", "<name>TitleIcon", "<name>TitleLabel", "<name>TitleKeyLabel",
// "<name>SubtitleLabel", "<name>SearchField"); the button is "refreshButton".
class BrowserToolbar : public QFrame
{
    Q_OBJECT

public:
    BrowserToolbar(const QString& name, const QString& searchPlaceholder, int searchWidth, QWidget* parent);

    // Empty parts are hidden; the icon is drawn in the selection blue.
    void setTitle(const QString& iconSymbol, const QString& title, const QString& key);
    void setSubtitle(const QString& text);

    SearchField* searchField() const { return m_search; }
    QPushButton* refreshButton() const { return m_refresh; }

private:
    void restyle();

    QLabel* m_titleIcon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_titleKey = nullptr;
    QLabel* m_subtitle = nullptr;
    SearchField* m_search = nullptr;
    QPushButton* m_refresh = nullptr;
    QString m_titleSymbol;
};
