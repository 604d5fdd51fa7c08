/*
 * Stores the scroll bar mode in user defaults as text. Each mode is mapped to and from its raw
 * string through one table, and unreadable stored text falls back to automatic.
 */
#include "QVToolsKit/QVScrollBarPreferenceManager.h"

#include "Platform/Foundation/RawValueTable.h"
#include "Platform/Foundation/UserDefaults.h"

#include <string>

namespace QVToolsKit {

namespace {

using Mode = QVScrollBarPreferenceManager::QVScrollBarMode;

constexpr Foundation::RawValueTable<Mode, 3> rawValues({"Automatic", "WhenScrolling", "Always"});

bool store(Mode mode)
{
    auto& defaults = Foundation::UserDefaults::standard();
    defaults.set(std::string(rawValues.text(mode)), QVScrollBarPreferenceManager::key);
    // The result is whether synchronize succeeded, which setMode and resetToDefault pass on.
    return defaults.synchronize();
}

} // namespace

std::string_view QVScrollBarPreferenceManager::rawValue(QVScrollBarMode mode) { return rawValues.text(mode); }

std::optional<QVScrollBarPreferenceManager::QVScrollBarMode>
QVScrollBarPreferenceManager::makeQVScrollBarMode(std::string_view rawValue)
{
    return rawValues.value(rawValue);
}

QVScrollBarPreferenceManager::QVScrollBarMode QVScrollBarPreferenceManager::currentMode()
{
    const auto text = Foundation::UserDefaults::standard().string(key);
    // A missing key and unrecognised text both give automatic.
    return text ? makeQVScrollBarMode(*text).value_or(QVScrollBarMode::automatic) : QVScrollBarMode::automatic;
}

bool QVScrollBarPreferenceManager::setMode(QVScrollBarMode mode) { return store(mode); }

// Reset writes automatic explicitly rather than removing the key.
bool QVScrollBarPreferenceManager::resetToDefault() { return store(QVScrollBarMode::automatic); }

} // namespace QVToolsKit
