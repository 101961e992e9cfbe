#pragma once

#include <QByteArray>
#include <QStringList>

// A build console read in pieces (a streamed reply, the rolling tail of one, the new part of a
// running build's log) turned into lines. "\n" ends a line and a "\r" before it goes; a line
// split between two pieces is joined; bytes are decoded only once their line is whole, so a
// character split between two pieces is never garbled.
class ConsoleLineReader
{
public:
    struct Lines
    {
        QStringList lines;
        bool firstIsCut = false; // the first line is the end of a longer one
    };

    // The longest unfinished line held between pieces, in bytes; a longer one keeps only its
    // beginning (more than any console shows of a line).
    static constexpr qsizetype maxPendingBytes = 16 * 1024;

    // The lines `bytes` completes; they follow what was read before. With `afterGap`, bytes were
    // skipped before these (only the tail of a longer text was kept): the unfinished line held so
    // far and a character cut at the start are dropped, and the first line begins inside a
    // longer one.
    Lines read(const QByteArray& bytes, bool afterGap = false);
    // The unfinished last line of a text that ends without a line break (none when there is
    // none); the reader starts afresh.
    Lines finish();

    qsizetype pendingBytes() const { return m_pending.size(); }

private:
    void hold(QByteArrayView bytes);

    QByteArray m_pending;
    bool m_pendingCut = false;
};
