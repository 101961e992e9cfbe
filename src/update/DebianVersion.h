#pragma once

#include <QString>

// How Debian orders package versions ("[epoch:]upstream[-revision]"): the epoch numerically, then
// the upstream version, then the revision, each compared as dpkg does: alternating runs of
// non-digits (letters before everything else, "~" before even the end of the text) and runs of
// digits compared as numbers. "1.0~rc1" < "1.0" < "1.0-1" < "1.0+b1" < "1:0.9".
namespace DebianVersion {

// Negative, zero or positive, as `a` sorts before, with or after `b`.
int compare(const QString& a, const QString& b);
bool isNewer(const QString& candidate, const QString& base);

} // namespace DebianVersion
