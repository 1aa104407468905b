#pragma once

#include "core/Result.h"

#include <functional>

namespace dorudi {
class Database;

// Work another layer adds to a save's transaction: called with the stored rows once they
// are written and before the commit, on the save's own connection. A failure rolls the
// whole save back and the save returns it, so what the hook records stands or falls with
// the event (an event's messages, for one).
template <typename Saved>
using SaveHook = std::function<Status(Database& db, const Saved& saved)>;

// Runs the hook when there is one.
template <typename Saved>
Status runHook(const SaveHook<Saved>& hook, Database& db, const Saved& saved) {
    return hook ? hook(db, saved) : Status();
}

} // namespace dorudi
