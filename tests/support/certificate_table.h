// The table of certificate chains the validation is held to: for each fault
// class a chain with the fault and a control that differs from it only in
// the fault, made with the TLS library when a test runs. The login's tests,
// the page's tests in the real client and the routine's own tests all run
// this one table.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "test_certificates.h"

namespace orvanta::testing {

struct ChainRow {
    // What the row shows, as a test's name ("WildcardPastAnExcludedName").
    std::string name;
    // The host the chain is judged for: each row's own, under kTableDomain.
    QString host;
    // The server's certificate and what it sends after it, in that order.
    Credential leaf;
    std::vector<Credential> sent;
    // The authorities it is judged against.
    std::vector<Credential> roots;
    bool accepted = false;
    // A part of the words a refusal gives.
    QString reason;
};

// The domain of every row's host.
inline constexpr char kTableDomain[] = "table.test";

// Made once per process; the slowest part is a few RSA keys.
const std::vector<ChainRow>& certificateTable();

}  // namespace orvanta::testing
