/*
 * Keeps a list of prefixes in step with the PARTIAL table. AddPartial and RemovePartial run their
 * SQL statement first and change Items_ only after it returns, while LoadFromDatabase builds items
 * from the table's rows. Items are held by unique_ptr, so references from AddPartial and
 * operator[] stay valid while other items are added.
 */
#include "core/PartialList.h"

#include "core/Database.h"
#include "core/ProcessWide.h"

#include <algorithm>
#include <stdexcept>

namespace corvane {

bool TPartialList::Match(const THWAddr& hwAddr, std::string& comment) const
{
    // Scans in list order and stops at the first match, so with overlapping prefixes the one
    // loaded or added earlier supplies the comment.
    for (const auto& item : Items_) {
        if (item->Matches(hwAddr)) {
            comment = item->Comment;
            return true;
        }
    }
    comment.clear();
    return false;
}

TPartialItem& TPartialList::AddPartial(const TPartialItem& item)
{
    auto added = std::make_unique<TPartialItem>(item);
    Items_.reserve(Items_.size() + 1); // nothing can fail after the insert
    TDatabase& db = Database();
    {
        // The statement's scope ends at the brace, so it is finished before Items_ changes.
        TSQLiteDB::TStatementScope statement(db, "INSERT INTO PARTIAL VALUES (:HWADDR, :INFO)");
        db.BindTextByName("HWADDR", added->KeyText());
        db.BindTextByName("INFO", added->Comment);
        db.ExecPrepared();
    }
    Items_.push_back(std::move(added));
    return *Items_.back();
}

void TPartialList::RemovePartial(const TPartialItem& item)
{
    // Items are compared by address, not by prefix, so an equal item that the list does not own is
    // refused.
    const auto it = std::find_if(Items_.begin(), Items_.end(), [&](const auto& own) { return own.get() == &item; });
    if (it == Items_.end())
        throw std::invalid_argument("the prefix " + item.KeyText() + " is not one of the list's items");
    TDatabase& db = Database();
    {
        TSQLiteDB::TStatementScope statement(db, "DELETE FROM PARTIAL WHERE HWADDR = :HWADDR");
        db.BindTextByName("HWADDR", item.KeyText());
        db.ExecPrepared();
    }
    Items_.erase(it);
}

void TPartialList::LoadFromDatabase()
{
    TDatabase& db = Database();
    TSQLiteDB::TStatementScope statement(db, "SELECT * FROM PARTIAL");
    // Appends to whatever the list already holds; nothing clears Items_ first.
    while (db.Step()) {
        auto item = std::make_unique<TPartialItem>();
        item->SetKeyText(db.ColumnTextByName("HWADDR"));
        item->Comment = db.ColumnTextByName("INFO");
        Items_.push_back(std::move(item));
    }
}

TPartialList& PartialList()
{
    return TProcessWide<TPartialList>::Get([] { return std::make_unique<TPartialList>(); });
}

void ReleasePartialList()
{
    TProcessWide<TPartialList>::Release();
}

}
