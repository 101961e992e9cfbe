#pragma once

#include <QString>

#include <optional>

// What a screen's list area shows, decided by the screen's state as a value so the decision can
// be tested without widgets: the rows, or in their place a load going on, a service that is not
// connected, a failure (with a retry), or nothing to list.
struct ListContent
{
    enum class Kind { Rows, Loading, NotConnected, Failure, Empty };

    Kind kind = Kind::Rows;
    QString iconSymbol; // Empty, NotConnected
    QString title;      // the loading line, or the headline
    QString detail;
    // Which of the screen's pages holds the rows, for screens with more than one (History's
    // tabs); 0 otherwise.
    int page = 0;

    static ListContent rows(int page = 0)
    {
        ListContent content;
        content.page = page;
        return content;
    }
    static ListContent loading(const QString& text) { return {Kind::Loading, {}, text, {}, 0}; }
    static ListContent notConnected(const QString& iconSymbol, const QString& title, const QString& detail)
    {
        return {Kind::NotConnected, iconSymbol, title, detail, 0};
    }
    static ListContent failure(const QString& title, const QString& detail)
    {
        return {Kind::Failure, {}, title, detail, 0};
    }
    static ListContent empty(const QString& iconSymbol, const QString& title, const QString& detail = {})
    {
        return {Kind::Empty, iconSymbol, title, detail, 0};
    }

    bool showsRows() const { return kind == Kind::Rows; }
    friend bool operator==(const ListContent&, const ListContent&) = default;
};

// The one line above a screen's list that qualifies what it shows ("these are samples", "only
// part of the list arrived"). A screen's state returns std::nullopt when there is nothing to say.
struct ScreenNotice
{
    QString text;
    bool error = false;
    // The symbol in front of an info notice; empty keeps the notice's own.
    QString iconSymbol;

    static ScreenNotice info(const QString& text, const QString& iconSymbol = {}) { return {text, false, iconSymbol}; }
    static ScreenNotice warning(const QString& text) { return {text, true, {}}; }
    friend bool operator==(const ScreenNotice&, const ScreenNotice&) = default;
};
