#include "ui/DesktopNotifier.h"

namespace DesktopNotifier {

void requestPermission() {}

void send(const QString&, const QString&) {}

} // namespace DesktopNotifier
