#include "platform/core/ReadOnlyTargetPolicy.h"

#include <mutex>

namespace platform {

namespace {

std::mutex& policyMutex() {
    static std::mutex mutex;
    return mutex;
}

ReadOnlyTargetPolicy& installedPolicy() {
    static ReadOnlyTargetPolicy policy;
    return policy;
}

} // namespace

ReadOnlyTargetPolicy setReadOnlyTargetPolicy(ReadOnlyTargetPolicy policy) {
    const std::lock_guard lock(policyMutex());
    std::swap(installedPolicy(), policy);
    return policy;
}

bool mayReplaceReadOnlyTarget(const QString& path) {
    ReadOnlyTargetPolicy policy;
    {
        const std::lock_guard lock(policyMutex());
        policy = installedPolicy();
    }
    // The question may take as long as the user needs; it runs without the lock.
    return policy ? policy(path) : false;
}

} // namespace platform
