#pragma once

#include <QFrame>
#include <QString>

class QHBoxLayout;
class QLabel;
class QPushButton;
class SearchField;

// The bar above a browser's list: a leading part (a title block, breadcrumbs or segments), the
// screen's own controls, an optional search field and the refresh button ("refreshButton") last.
class BrowserToolbar : public QFrame
{
    Q_OBJECT

public:
    BrowserToolbar(const QString& objectName, QWidget* parent);

    // Puts `widget` first in the bar. With a stretch of 0 it keeps its size and the space goes
    // between it and the controls.
    void setLeading(QWidget* widget, int stretch = 1);
    // The title block as the leading part: an icon, a title and a "[KEY]" beside it, a subtitle
    // under them. `name` prefixes the object names of its parts ("<name>TitleIcon",
    // "<name>TitleLabel", "<name>TitleKeyLabel", "<name>SubtitleLabel").
    void addTitleBlock(const QString& name);
    // A control of the screen's own, placed before the search field.
    void addControl(QWidget* widget);
    SearchField* addSearchField(const QString& objectName, const QString& placeholder, int width);

    // Empty parts are hidden; the icon is drawn in the selection blue. Needs the title block.
    void setTitle(const QString& iconSymbol, const QString& title, const QString& key);
    void setSubtitle(const QString& text);

    // Names the refresh button after what it reloads ("Refresh repositories"), for its tool tip
    // and for assistive technology: an icon says nothing to a screen reader.
    void setRefreshName(const QString& name);

    SearchField* searchField() const { return m_search; }
    QPushButton* refreshButton() const { return m_refresh; }

    // Redraws the icons in the current theme's colours.
    void restyle();

private:
    QHBoxLayout* m_row = nullptr;
    QLabel* m_titleIcon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_titleKey = nullptr;
    QLabel* m_subtitle = nullptr;
    SearchField* m_search = nullptr;
    QPushButton* m_refresh = nullptr;
    QString m_titleSymbol;
};
