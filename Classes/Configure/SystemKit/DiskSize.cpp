/*
 * Turns a byte count into text and numbers in decimal units: each step up divides by 1000, not
 * 1024, and the formatted text takes the largest unit the count reaches.
 */
#include "Classes/Configure/SystemKit/DiskSize.h"

#include "Platform/Foundation/NumberText.h"

namespace Aerlo {

std::string DiskSize::formatted() const
{
    if (value < 1000)
        return "0 KB";
    double x = static_cast<double>(value) / 1000;
    const char* unit = " KB";
    int digits = 0;
    if (value > 999'999) {
        x /= 1000;
        unit = " MB";
    }
    // From gigabytes up one decimal is kept, terabytes included. For example, 2,500,000,000 bytes
    // gives 2.5 with " GB", while 1,500,000 gives 1.5 MB shown with no decimals.
    if (value > 999'999'999) {
        x /= 1000;
        unit = " GB";
        digits = 1;
    }
    if (value > 999'999'999'999) {
        x /= 1000;
        unit = " TB";
    }
    return Foundation::NumberText::fixed(x, digits) + unit;
}

double DiskSize::kilobytes() const { return static_cast<double>(value) / 1000; }

double DiskSize::megabytes() const { return kilobytes() / 1000; }

double DiskSize::gigabytes() const { return megabytes() / 1000; }

double DiskSize::terabytes() const { return gigabytes() / 1000; }

} // namespace Aerlo
