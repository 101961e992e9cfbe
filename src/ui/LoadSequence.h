#pragma once

#include <QtGlobal>

// Orders the loads of one screen or dialog. Each load takes a ticket with begin(); only the
// newest ticket's answer may be shown, so an older load that answers late is dropped instead of
// overwriting a newer one. The screen is loading from a begin() until the newest load ends or
// the loads are dropped.
//
//     const LoadSequence::Ticket ticket = m_loads.begin();
//     const auto result = co_await fetch();
//     if (!m_loads.finish(ticket))
//         co_return; // a newer load, or a reset, has taken over
//     show(result);
class LoadSequence
{
public:
    using Ticket = quint64;

    // Starts a load; every ticket handed out before this one is stale from now on.
    Ticket begin()
    {
        m_loading = true;
        return ++m_newest;
    }

    // Starts a load that runs behind what is shown (a periodic reload): it takes over from every
    // earlier ticket like begin(), but does not make the screen count as loading.
    Ticket beginQuietly() { return ++m_newest; }

    // Whether `ticket` is still the newest load, whose answer may be shown.
    bool isNewest(Ticket ticket) const { return ticket == m_newest; }

    // Ends the load of `ticket`. Returns whether its answer may be shown; the screen stops
    // loading only when the newest load ends.
    bool finish(Ticket ticket)
    {
        if (ticket != m_newest)
            return false;
        m_loading = false;
        return true;
    }

    // Drops every running load (the screen is left, the selection went away): their answers
    // are not shown, and nothing counts as loading.
    void reset()
    {
        ++m_newest;
        m_loading = false;
    }

    bool isLoading() const { return m_loading; }
    Ticket newest() const { return m_newest; }

private:
    Ticket m_newest = 0;
    bool m_loading = false;
};
