#include "object/param_list.h"

namespace rv {

void TParamList::SetAt(int index, std::wstring value) {
    if (index < 0) return;
    if (m_entries.size() < std::size_t(index) + 1) m_entries.resize(std::size_t(index) + 1);
    m_entries[std::size_t(index)] = std::move(value);
}

}  // namespace rv
