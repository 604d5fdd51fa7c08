/*
 * Stores fan rules as a compact JSON array of objects under the manager's key in the shared app
 * data store, and reads them back. encode and decode are pure conversions that report failures as
 * Result errors; loadFanRules and saveFanRules wrap them around the store and print failures
 * instead of returning them.
 */
#include "Classes/FanControl/QVFanRulesManager.h"

#include "Classes/Configure/Global/JSONCoding.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/JSONObjectReader.h"
#include "Platform/Foundation/UTF8.h"

#include <array>

namespace Aerlo {

namespace {

using json = nlohmann::ordered_json;

// The four keys every rule object must have, in the order they are written.
constexpr std::array<std::string_view, 4> ruleKeys {"sensorType", "sensorTemperature", "fanType", "fanSpeedPercentage"};

} // namespace

Foundation::Result<AppDataStore::Data> QVFanRulesManager::encode(const std::vector<FanRule>& rules)
{
    json array = json::array();
    for (const FanRule& rule : rules) {
        // Invalid UTF-8 in either string is reported as unwritableData up front, so it never
        // reaches the JSON text writer.
        if (!Foundation::UTF8::isValid(rule.sensorType) || !Foundation::UTF8::isValid(rule.fanType))
            return Foundation::Error(std::string(JSONCoding::unwritableData));
        json object = json::object();
        // ordered_json keeps insertion order, so each object's keys come out in ruleKeys order.
        object[ruleKeys[0]] = rule.sensorType;
        object[ruleKeys[1]] = rule.sensorTemperature;
        object[ruleKeys[2]] = rule.fanType;
        object[ruleKeys[3]] = rule.fanSpeedPercentage;
        array.push_back(std::move(object));
    }
    const std::string text = JSONCoding::compactText(array);
    return AppDataStore::Data(text.begin(), text.end());
}

Foundation::Result<std::vector<FanRule>> QVFanRulesManager::decode(const AppDataStore::Data& data)
{
    // Parses without exceptions: a syntax error yields a discarded value instead of throwing.
    const json root = json::parse(data.begin(), data.end(), nullptr, false);
    if (root.is_discarded() || !root.is_array())
        return Foundation::Error(std::string(JSONCoding::unreadableData));
    std::vector<FanRule> rules;
    rules.reserve(root.size());
    for (const json& item : root) {
        if (!item.is_object())
            return Foundation::Error(std::string(JSONCoding::unreadableData));
        // A missing key is reported as missingData before any value types are checked.
        for (const std::string_view name : ruleKeys)
            if (!item.contains(name))
                return Foundation::Error(std::string(JSONCoding::missingData));
        Foundation::JSONObjectReader reader(item);
        FanRule rule;
        rule.sensorType = reader.string(ruleKeys[0]);
        rule.sensorTemperature = reader.integer(ruleKeys[1]);
        rule.fanType = reader.string(ruleKeys[2]);
        rule.fanSpeedPercentage = reader.integer(ruleKeys[3]);
        // ok() is checked once, after all four reads. A wrongly typed value in any element fails
        // the whole list, while an empty array gives an empty list.
        if (!reader.ok())
            return Foundation::Error(std::string(JSONCoding::unreadableData));
        rules.push_back(std::move(rule));
    }
    return rules;
}

std::vector<FanRule> QVFanRulesManager::loadFanRules()
{
    const auto data = AppDataStore::shared().data(key);
    // No stored data is not an error: it gives an empty rule list without printing anything.
    if (!data)
        return {};
    auto rules = decode(*data);
    if (!rules) {
        Foundation::Console::print("Failed to decode fan rules: " + rules.error());
        return {};
    }
    return std::move(rules).value();
}

void QVFanRulesManager::saveFanRules(const std::vector<FanRule>& rules)
{
    const auto data = encode(rules);
    if (!data) {
        Foundation::Console::print("Failed to encode fan rules: " + data.error());
        return;
    }
    // Reached only on success, so a failed encode leaves the stored rules unchanged.
    AppDataStore::shared().set(*data, key);
}

} // namespace Aerlo
