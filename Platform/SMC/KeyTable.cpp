/*
 * Keeps the simulated SMC's keys in one vector sorted by key bytes, with no key twice. Every
 * lookup, insertion and removal binary-searches that vector through lowerBound. Each change that
 * can alter the number of entries ends in refreshKeyCount, so an existing "#KEY" entry keeps
 * holding the table's size while automatic counting is on. value and setValue convert between
 * stored bytes and numbers with ValueCodec, using each entry's own type.
 */
#include "Platform/SMC/KeyTable.h"

#include <algorithm>
#include <iterator>

namespace SMCKeys {

namespace {

// std::string compares bytes as unsigned, which is key-code order for four-byte keys.
auto lowerBound(auto& entries, std::string_view key)
{
    return std::lower_bound(entries.begin(), entries.end(), key,
                            [](const KeyEntry& entry, std::string_view k) { return std::string_view(entry.key) < k; });
}

} // namespace

// Null past the end, so an index can be probed without checking size first.
const KeyEntry* KeyTable::at(std::size_t index) const { return index < entries_.size() ? &entries_[index] : nullptr; }

const KeyEntry* KeyTable::find(std::string_view key) const
{
    auto it = lowerBound(entries_, key);
    // lower_bound only finds where the key would go, so the key must still be compared for an
    // exact match.
    return it != entries_.end() && it->key == key ? &*it : nullptr;
}

KeyEntry* KeyTable::find(std::string_view key)
{
    auto it = lowerBound(entries_, key);
    return it != entries_.end() && it->key == key ? &*it : nullptr;
}

void KeyTable::upsert(KeyEntry entry)
{
    auto it = lowerBound(entries_, entry.key);
    if (it != entries_.end() && it->key == entry.key)
        *it = std::move(entry);
    else
        entries_.insert(it, std::move(entry));
    // The count includes "#KEY" itself; replacing an entry leaves it unchanged.
    refreshKeyCount();
}

void KeyTable::upsertAll(std::vector<KeyEntry> entries)
{
    // One sort and one merge instead of an insertion per key: large tables load in linear time.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const KeyEntry& a, const KeyEntry& b) { return a.key < b.key; });
    std::vector<KeyEntry> merged;
    merged.reserve(entries_.size() + entries.size());
    auto old = entries_.begin();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        // stable_sort kept input order among equal keys, so skipping each entry that the same key
        // follows leaves only the last of them: [A1, A2] keeps A2.
        if (std::next(it) != entries.end() && std::next(it)->key == it->key)
            continue; // the later of equal keys wins
        while (old != entries_.end() && old->key < it->key)
            merged.push_back(std::move(*old++));
        // The old entry with this key is dropped because the new one replaces it.
        if (old != entries_.end() && old->key == it->key)
            ++old;
        merged.push_back(std::move(*it));
    }
    // Old keys above the last new key still have to be appended.
    std::move(old, entries_.end(), std::back_inserter(merged));
    entries_ = std::move(merged);
    refreshKeyCount();
}

bool KeyTable::remove(std::string_view key)
{
    auto it = lowerBound(entries_, key);
    if (it == entries_.end() || it->key != key)
        return false;
    entries_.erase(it);
    refreshKeyCount();
    return true;
}

std::optional<double> KeyTable::value(std::string_view key) const
{
    const KeyEntry* entry = find(key);
    return entry ? ValueCodec::decode(entry->type, entry->bytes) : std::nullopt;
}

bool KeyTable::setValue(std::string_view key, double value)
{
    KeyEntry* entry = find(key);
    if (!entry)
        return false;
    // The entry's type decides the encoding; the writable flag is not consulted here.
    const auto bytes = ValueCodec::encode(entry->type, value);
    if (!bytes)
        return false;
    entry->bytes = *bytes;
    return true;
}

void KeyTable::setAutoKeyCount(bool on)
{
    autoKeyCount_ = on;
    refreshKeyCount();
}

void KeyTable::refreshKeyCount()
{
    if (!autoKeyCount_)
        return;
    // Nothing happens without a "#KEY" entry or when its type cannot hold the number; with 7
    // entries it holds 7.
    if (KeyEntry* count = find("#KEY"))
        if (auto bytes = ValueCodec::encode(count->type, static_cast<double>(entries_.size())))
            count->bytes = *bytes;
}

} // namespace SMCKeys
