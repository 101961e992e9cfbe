// The colour parser: any text gives a valid colour, and contrast stays within WCAG's range.
#include "FuzzSupport.h"
#include "ui/Color.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(FuzzSupport::bytes(data, size));
    const QColor colour = Color::hex(text);
    if (!colour.isValid())
        FuzzSupport::fail("Color::hex gave an invalid colour");
    const double ratio = Color::contrastRatio(colour, QColor(Qt::white));
    if (!(ratio >= 1.0 && ratio <= 21.0 + 1e-9))
        FuzzSupport::fail("contrast ratio outside 1...21");
    return 0;
}
