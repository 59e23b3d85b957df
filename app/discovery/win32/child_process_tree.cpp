#include "discovery/child_process_tree.h"

#include <windows.h>

#include <QProcess>
#include <utility>

namespace orvanta::app {

// The child starts suspended and joins a job object before it runs a single
// instruction, so whatever it starts belongs to the job too; the job ends
// them all when it is closed: when the run is over, or when this process
// ends without having closed it.
struct ChildProcessTree::Platform {
    HANDLE job = nullptr;
    // QProcess's own record of the child, valid while the child runs.
    PROCESS_INFORMATION* started = nullptr;

    ~Platform() {
        if (job != nullptr) {
            ::CloseHandle(job);
        }
    }
};

ChildProcessTree::ChildProcessTree(QProcess& process) : platform_(std::make_unique<Platform>()) {
    platform_->job = ::CreateJobObjectW(nullptr, nullptr);
    if (platform_->job == nullptr) {
        return;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (::SetInformationJobObject(platform_->job, JobObjectExtendedLimitInformation, &limits,
                                  sizeof(limits)) == FALSE) {
        ::CloseHandle(std::exchange(platform_->job, nullptr));
        return;
    }
    Platform* platform = platform_.get();
    process.setCreateProcessArgumentsModifier([platform](QProcess::CreateProcessArguments* arguments) {
        arguments->flags |= CREATE_SUSPENDED;
        platform->started = arguments->processInformation;
    });
}

ChildProcessTree::~ChildProcessTree() = default;

void ChildProcessTree::adoptStarted() {
    PROCESS_INFORMATION* started = platform_ ? platform_->started : nullptr;
    if (started == nullptr || started->hProcess == nullptr) {
        return;
    }
    // A child that cannot join still runs: it is only not ended with us.
    if (platform_->job != nullptr) {
        ::AssignProcessToJobObject(platform_->job, started->hProcess);
    }
    ::ResumeThread(started->hThread);
    platform_->started = nullptr;
}

}  // namespace orvanta::app
