/*
 * Builds a large text log on demand instead of storing it: a fixed head, then `count` generated
 * lines of exactly `lineLength` bytes, then a fixed tail. `slice` copies any byte range out of
 * that layout, regenerating only the lines the range touches. `endAfterLines` finds where a run of
 * lines ends: it scans the head and tail for newlines and computes line ends in the generated
 * middle. Both methods depend on every generated line being the same length.
 */
#include "SandboxServer.h"

#include <cstdio>
#include <cstring>

namespace {

// The stages a generated log walks through, with what each line of a stage says.
struct Stage
{
    const char* name;
    const char* action;
};
// Order matters: a line's stage is chosen by its position in the whole run, so the stages appear
// in this sequence from first line to last.
constexpr Stage Stages[] = {
    {"checkout", "Fetching objects for"}, {"compile", "Compiling module"},   {"test", "Running test suite"},
    {"package", "Packaging layer of"},    {"publish", "Uploading artifact"},
};
constexpr qint64 StageCount = sizeof(Stages) / sizeof(Stages[0]);

} // namespace

namespace {

// Writes generated line `index` into `line` (`length` bytes, "\n" last), padded with spaces.
void writeLine(char* line, qint64 index, qint64 total, int length)
{
    // The stage is the line's share of the run scaled to the stage count; e.g. total 1000, index
    // 450 gives 450*5/1000 = 2, "test". The clamp keeps the last index in range, and a zero total
    // falls back to the first stage.
    const Stage& stage = Stages[std::clamp<qint64>(total > 0 ? index * StageCount / total : 0, 0, StageCount - 1)];
    // Spaces fill every byte but the final one, so text shorter than the line leaves padding
    // rather than stale bytes.
    std::memset(line, ' ', size_t(length - 1));
    char text[160];
    const int written = std::snprintf(text, sizeof text, "[%s] %lld/%lld %s unit-%03lld ... ok", stage.name,
                                      static_cast<long long>(index + 1), static_cast<long long>(total), stage.action,
                                      static_cast<long long>(index % 1000));
    // Text longer than the line is cut to `length - 1` bytes, and a negative snprintf result
    // copies nothing, so the newline slot is never overwritten.
    std::memcpy(line, text, size_t(std::clamp(written, 0, length - 1)));
    line[length - 1] = '\n';
}

} // namespace

// Clamps the range to [0, size()), then fills it from the head, the generated lines and the tail
// in that order; an empty or inverted range gives an empty array.
QByteArray SbLog::slice(qint64 from, qint64 length) const
{
    QByteArray out;
    qint64 at = std::max<qint64>(0, from);
    const qint64 end = std::min(size(), at + std::max<qint64>(0, length));
    if (at >= end)
        return out;
    out.resize(end - at);
    char* write = out.data();
    const qint64 generatedStart = head.size();
    const qint64 tailStart = generatedStart + count * lineLength;
    if (at < generatedStart) {
        const qint64 n = std::min(end, generatedStart) - at;
        std::memcpy(write, head.constData() + at, size_t(n));
        write += n;
        at += n;
    }
    // Scratch buffer for lines the range only partly covers.
    QByteArray line(lineLength, Qt::Uninitialized);
    while (at < end && at < tailStart) {
        const qint64 index = (at - generatedStart) / lineLength;
        const qint64 offset = (at - generatedStart) % lineLength;
        const qint64 n = std::min<qint64>(lineLength - offset, std::min(end, tailStart) - at);
        // A fully covered line is generated in place; a partial one is generated whole and only
        // its needed bytes copied.
        if (offset == 0 && n == lineLength) {
            writeLine(write, index, total, lineLength); // whole lines straight into the answer
        } else {
            writeLine(line.data(), index, total, lineLength);
            std::memcpy(write, line.constData() + offset, size_t(n));
        }
        write += n;
        at += n;
    }
    if (at < end)
        std::memcpy(write, tail.constData() + (at - tailStart), size_t(end - at));
    return out;
}

// Returns the offset just past the `lines`-th newline at or after `from`, or size() if the log
// runs out first.
qint64 SbLog::endAfterLines(qint64 from, qint64 lines) const
{
    const qint64 generatedStart = head.size();
    const qint64 tailStart = generatedStart + count * lineLength;
    qint64 at = std::max<qint64>(0, from);
    qint64 left = lines;
    // Line by line through the small head and tail; by arithmetic through the generated lines.
    auto walk = [&](const QByteArray& bytes, qint64 base) -> bool {
        while (at < base + bytes.size()) {
            const qint64 newline = bytes.indexOf('\n', at - base);
            if (newline < 0) {
                at = base + bytes.size();
                break;
            }
            at = base + newline + 1;
            if (--left == 0)
                return true;
        }
        return false;
    };
    if (at < generatedStart && walk(head, 0))
        return at;
    if (at < tailStart) {
        // End of the generated line holding `at`; e.g. head 100, lineLength 80, at 150 gives 100 +
        // 1*80 = 180.
        const qint64 firstEnd = generatedStart + ((at - generatedStart) / lineLength + 1) * lineLength;
        // Line ends from firstEnd up to tailStart; with ten lines (tailStart 900) that is
        // (900-180)/80 + 1 = 10, so three lines end at 180 + 2*80 = 340.
        const qint64 available = (tailStart - firstEnd) / lineLength + 1;
        if (left <= available)
            return firstEnd + (left - 1) * lineLength;
        left -= available;
        at = tailStart;
    }
    if (walk(tail, tailStart))
        return at;
    return size();
}
