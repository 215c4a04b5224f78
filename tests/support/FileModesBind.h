#pragma once
// Makes file modes bind the calling thread for a scope, also when the tests run as root: the two
// capabilities that pass over them (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) leave the thread's
// effective set and come back at the end of the scope. bound() is false when they could not be
// dropped; the test then skips.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

class FileModesBind {
public:
    FileModesBind()
    {
        if (::geteuid() != 0) {
            bound_ = true;
            return;
        }
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        header_.pid = 0;
        if (::syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct data[2];
        std::memcpy(data, saved_, sizeof data);
        data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        changed_ = bound_ = ::syscall(SYS_capset, &header_, data) == 0;
    }
    ~FileModesBind()
    {
        if (changed_)
            ::syscall(SYS_capset, &header_, saved_);
    }
    FileModesBind(const FileModesBind&) = delete;
    FileModesBind& operator=(const FileModesBind&) = delete;

    bool bound() const { return bound_; }

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool bound_ = false;
    bool changed_ = false;
};
