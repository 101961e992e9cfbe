/*
 * Splits byte pieces at each newline and keeps an unfinished tail in m_pending, capped by hold(),
 * until a later piece or finish() completes it. m_pendingCut marks that the held line began after
 * skipped bytes.
 */
#include "connectors/ConsoleLineReader.h"

namespace {

QString decodeLine(QByteArrayView bytes)
{
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    return QString::fromUtf8(bytes);
}

bool isContinuationByte(char byte)
{
    return (quint8(byte) & 0xC0) == 0x80;
}

} // namespace

void ConsoleLineReader::hold(QByteArrayView bytes)
{
    const qsizetype room = maxPendingBytes - m_pending.size();
    if (room > 0)
        m_pending.append(bytes.first(std::min(room, bytes.size())));
}

ConsoleLineReader::Lines ConsoleLineReader::read(const QByteArray& bytes, bool afterGap)
{
    Lines out;
    qsizetype begin = 0;
    if (afterGap) {
        m_pending.clear();
        m_pendingCut = true;
        // Bytes of the form 10xxxxxx continue a UTF-8 character whose first byte was skipped, so
        // they are dropped before the first line.
        while (begin < bytes.size() && isContinuationByte(bytes.at(begin)))
            ++begin;
    }
    const QByteArrayView all(bytes);
    for (qsizetype newline = bytes.indexOf('\n', begin); newline >= 0; newline = bytes.indexOf('\n', begin)) {
        const QByteArrayView piece = all.sliced(begin, newline - begin);
        if (out.lines.isEmpty())
            out.firstIsCut = m_pendingCut;
        if (m_pending.isEmpty()) {
            out.lines.append(decodeLine(piece));
        } else {
            // The cap in hold() applies here too, so a joined line keeps at most maxPendingBytes
            // bytes and the rest of this piece is lost.
            hold(piece);
            out.lines.append(decodeLine(m_pending));
            m_pending.clear();
        }
        m_pendingCut = false;
        begin = newline + 1;
    }
    hold(all.sliced(begin));
    return out;
}

ConsoleLineReader::Lines ConsoleLineReader::finish()
{
    Lines out;
    if (!m_pending.isEmpty()) {
        out.lines.append(decodeLine(m_pending));
        out.firstIsCut = m_pendingCut;
    }
    m_pending.clear();
    m_pendingCut = false;
    return out;
}
