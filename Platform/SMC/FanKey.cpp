/*
 * Builds and parses per-fan key names: name(1, "Tg") gives "F1Tg", and fanOf accepts only
 * four-byte keys whose second byte is one digit.
 */
#include "Platform/SMC/FanKey.h"

namespace SMCKeys {

std::string FanKey::name(int fan, std::string_view suffix) { return "F" + std::to_string(fan) + std::string(suffix); }

std::optional<int> FanKey::fanOf(std::string_view key, std::string_view suffix)
{
    if (key.size() != 4 || key[0] != 'F' || key[1] < '0' || key[1] > '9' || key.substr(2) != suffix)
        return std::nullopt;
    return key[1] - '0';
}

} // namespace SMCKeys
