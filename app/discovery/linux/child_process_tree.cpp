#include "discovery/child_process_tree.h"

namespace orvanta::app {

// The listing program is started directly and starts nothing of its own.
struct ChildProcessTree::Platform {};

ChildProcessTree::ChildProcessTree(QProcess& /*process*/) {}

ChildProcessTree::~ChildProcessTree() = default;

void ChildProcessTree::adoptStarted() {}

}  // namespace orvanta::app
