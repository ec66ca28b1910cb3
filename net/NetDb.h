#pragma once
#include "base/SQLiteDB.h"

namespace corvane {

// The identification cache: table MAPPING from a MAC (twelve upper-case hex
// digits) to the compact JSON of its answer and the UTC time it was stored.
// Shared by the probe threads, so every use lies between Lock and Unlock.
class TNetDb : public TSQLiteDBEx {
public:
    TNetDb(TCreateKey key, const std::string& fileName) : TSQLiteDBEx(key, fileName) {}

protected:
    // Raises when the table cannot be made (a file that is no database, for one).
    void InitSchema() override;
};

}
