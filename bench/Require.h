#pragma once

#include <QString>
#include <QtGlobal>

namespace dorudi::bench {

// A setup step that failed would leave a benchmark measuring something else than it
// says (an empty house, a table with its indexes): the run stops with the reason.
template <typename Outcome>
void require(const Outcome& outcome, const char* step) {
    if (!outcome.ok())
        qFatal("%s: %s", step, qPrintable(outcome.error()));
}

} // namespace dorudi::bench
