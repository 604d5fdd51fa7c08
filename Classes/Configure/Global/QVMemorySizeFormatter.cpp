/*
 * Turns a byte count into a KB, MB, GB or TB text, using a step between units that the caller
 * chooses.
 */
#include "Classes/Configure/Global/QVMemorySizeFormatter.h"

#include "Platform/Foundation/NumberText.h"

#include <cmath>

namespace Aerlo {

std::string QVMemorySizeFormatter::format(std::uint64_t bytes, double unit)
{
    // b⁴ stays within 64 bits and every power is a whole number.
    const std::uint64_t b = std::isfinite(unit) && unit >= 1 && unit <= 65535 ? static_cast<std::uint64_t>(unit) : 1024;
    const std::uint64_t b2 = b * b;
    const std::uint64_t b3 = b2 * b;
    const std::uint64_t b4 = b3 * b;
    const double n = static_cast<double>(bytes);
    // With a step of 1024: 1000 bytes give "0 KB", 2048 give "2 KB", and 1.5 × 1024³ give "1.5
    // GB". KB and MB show no decimals; GB and TB show one.
    if (bytes < b)
        return "0 KB";
    if (bytes < b2)
        return Foundation::NumberText::fixed(n / static_cast<double>(b), 0) + " KB";
    if (bytes < b3)
        return Foundation::NumberText::fixed(n / static_cast<double>(b2), 0) + " MB";
    if (bytes < b4)
        return Foundation::NumberText::fixed(n / static_cast<double>(b3), 1) + " GB";
    return Foundation::NumberText::fixed(n / static_cast<double>(b4), 1) + " TB";
}

} // namespace Aerlo
