// The report object's parameter record: an ordered list of texts addressed by
// index from 0. Never sorted; duplicates allowed.
#pragma once

#include <string>
#include <vector>

namespace rv {

class TParamList {
public:
    int Count() const { return int(m_entries.size()); }
    const std::wstring& operator[](int index) const { return m_entries[std::size_t(index)]; }

    void Add(std::wstring value) { m_entries.push_back(std::move(value)); }
    void Clear() { m_entries.clear(); }

    // Makes entry `index` equal to `value`, first appending empty entries until
    // the list has index + 1 entries.
    void SetAt(int index, std::wstring value);

private:
    std::vector<std::wstring> m_entries;
};

}  // namespace rv
