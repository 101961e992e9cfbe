#pragma once

#include <QColor>

// The meaning-carrying colours the Bitbucket screen and its inspector paint, in one place.
namespace BitbucketPalette {

// The star of a pinned repository, its outline on the card, and its "STARRED" tag.
QColor star();
QColor unsetStar(bool isDark);
QColor starredOutline();
QColor starredTagText(bool isDark);
QColor starredTagFill();
// The repository tile: blue on blue at 10 %.
QColor tileIcon();
QColor tileFill();
// The default-branch chip: the emerald outline and fill, and its text.
QColor branchChip();
QColor branchChipFill();
QColor branchText(bool isDark);

} // namespace BitbucketPalette
