#pragma once

// A child process that dies as under kill -9 at one call that changes the disk: before the
// call, or just after it was made. Calls are counted from 1 once KillAtCall is called.

#include "core/FileRenameCalls.h"

#include <csignal>

namespace killing {

inline int killAt = 0;
inline bool killAfter = false;
inline int callsMade = 0;

template <typename Call> int killed(Call call)
{
    if (++callsMade == killAt && !killAfter)
        ::raise(SIGKILL);
    const int result = call(platform::internal::systemFileSystemCalls());
    if (callsMade == killAt && killAfter)
        ::raise(SIGKILL);
    return result;
}

/// From now on in this process, dies at the call-th call, before it or after it.
inline void KillAtCall(int call, bool after)
{
    killAt = call;
    killAfter = after;
    callsMade = 0;
    auto& calls = platform::internal::fileSystemCalls();
    calls.renameNoReplace = [](const char* from, const char* to) {
        return killed([&](const auto& system) { return system.renameNoReplace(from, to); });
    };
    calls.link = [](const char* from, const char* to) {
        return killed([&](const auto& system) { return system.link(from, to); });
    };
    calls.rename = [](const char* from, const char* to) {
        return killed([&](const auto& system) { return system.rename(from, to); });
    };
    calls.unlink = [](const char* name) {
        return killed([&](const auto& system) { return system.unlink(name); });
    };
    calls.reserve = [](const char* name, bool folder, struct stat* made) {
        return killed([&](const auto& system) { return system.reserve(name, folder, made); });
    };
    calls.removeFolder = [](const char* name) {
        return killed([&](const auto& system) { return system.removeFolder(name); });
    };
}

} // namespace killing
