#include "net/NetDb.h"

namespace corvane {

void TNetDb::InitSchema()
{
    TLockScope lock(*this);
    Exec("PRAGMA temp_store = 2");
    Exec("PRAGMA foreign_keys = ON");
    Exec("PRAGMA synchronous = NORMAL");
    Exec("PRAGMA journal_mode = DELETE");
    TTransactionScope transaction(*this);
    Exec("CREATE TABLE IF NOT EXISTS MAPPING (MAC CHAR(12) NOT NULL PRIMARY KEY, RESULT TEXT NOT NULL, "
         "CREATED TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP)");
    transaction.Commit();
}

}
