// Runs test code on a thread that obeys file permissions even when the tests run as root.
#pragma once

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <functional>
#include <thread>

namespace test_support {

// Capabilities belong to a thread on Linux, so dropping the permission overrides on a thread of
// its own leaves the rest of the test program as it was. Read-only files and folders then fail
// for that thread as they would for an unprivileged user. Everything that must obey the
// permissions (a database connection, a settings store) has to be created inside body.
inline void RunWithoutFileOverride(const std::function<void()>& body)
{
    std::thread worker([&body] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        const unsigned overrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
        if (syscall(SYS_capget, &header, data) != 0) {
            ADD_FAILURE() << "could not read the capabilities of the test thread";
            return;
        }
        data[0].effective &= ~overrides;
        data[0].permitted &= ~overrides;
        if (syscall(SYS_capset, &header, data) != 0) {
            ADD_FAILURE() << "could not drop the file-permission capabilities of the test thread";
            return;
        }
        body();
    });
    worker.join();
}

} // namespace test_support
