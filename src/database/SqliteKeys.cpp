// The page-encryption key slots. The engine build we ship has no codec, so a
// key is only stored and handed back; Open refuses a file while one is stored.
#include "database/QelDatabase.h"

#include <cstring>

bool CQelDatabase_SQLite::SetKey(const void* key, int length) {
    if (key == nullptr) return true;
    if (length < 0) return false;
    auto* copy = new uint8_t[static_cast<size_t>(length)];
    if (length > 0) std::memcpy(copy, key, static_cast<size_t>(length));
    delete[] m_pKey;
    m_pKey = copy;
    m_nKeySize = length;
    return true;
}

bool CQelDatabase_SQLite::ChangeKey(const void* /*key*/, int /*length*/) {
    // Re-encrypting needs a codec; the stored key stays as it is.
    return false;
}

bool CQelDatabase_SQLite::GetKey(void** key, int* length) {
    if (key == nullptr || length == nullptr) return false;
    auto* copy = new uint8_t[static_cast<size_t>(m_nKeySize)];
    if (m_nKeySize > 0) std::memcpy(copy, m_pKey, static_cast<size_t>(m_nKeySize));
    *key = copy;
    *length = m_nKeySize;
    return true;
}

bool CQelDatabase_SQLite::HasKey() {
    return m_pKey != nullptr && m_nKeySize != 0;
}
