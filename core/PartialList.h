#pragma once
#include "core/PartialItem.h"
#include "net/HWAddr.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace corvane {

// The approved MAC prefixes, mirroring the PARTIAL table of Database(). Every
// change goes to the table first and to the list only when the table took it,
// so the two never disagree. Items keep the order in which they were loaded,
// then added. Used by the user-interface thread only.
class TPartialList {
public:
    // True, with the comment, for the first item whose prefix begins HWAddr;
    // false with an empty comment when none does.
    bool Match(const THWAddr& hwAddr, std::string& comment) const;
    // Stores a copy of Item in the table, then appends it; throws
    // ESQLiteException (a prefix already stored breaks the primary key) with
    // the list unchanged.
    TPartialItem& AddPartial(const TPartialItem& item);
    // Deletes the item's prefix from the table, then removes and frees the item.
    // Item must be one of the list's own (std::invalid_argument otherwise); a
    // failing delete throws with the item still listed.
    void RemovePartial(const TPartialItem& item);
    // Appends one item per PARTIAL row. A key that is not a prefix throws
    // EConvertError; the items read before it stay.
    void LoadFromDatabase();

    std::size_t Count() const { return Items_.size(); }
    const TPartialItem& operator[](std::size_t index) const { return *Items_.at(index); }

private:
    std::vector<std::unique_ptr<TPartialItem>> Items_;
};

// The process-wide list, created empty on the first call.
TPartialList& PartialList();
// Frees the process-wide list and its items; the next call creates it again.
void ReleasePartialList();

}
