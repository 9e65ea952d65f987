#pragma once

// A small case-free volume as a memory card shows up on Linux: an exFAT image on a loop device
// mounted through exfat-fuse, or a FAT image mounted through fusefat; and, for the rename's
// fallbacks, a folder mounted through bindfs (FUSE that links but knows no RENAME_NOREPLACE). Made
// in a temporary folder of its own and always unmounted: by the destructor, and, should the test
// process die, by the file system process itself, which is told to end when its parent goes (the
// loop device clears itself once nothing holds it).

#include "TempFolder.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

enum class VolumeKind { ExFat, Fat, Bindfs };

inline const char* volumeKindText(VolumeKind kind)
{
    return kind == VolumeKind::ExFat ? "ExFat" : kind == VolumeKind::Fat ? "Fat" : "Bindfs";
}

inline void PrintTo(VolumeKind kind, std::ostream* out)
{
    *out << volumeKindText(kind);
}

class CaseFreeVolume {
public:
    explicit CaseFreeVolume(VolumeKind kind)
        : m_kind(kind)
    {
        m_image = m_folder / "card.img";
        m_mountPoint = m_folder / "card";
        m_folder.makeFolder("card");
        if (const std::string missing = missingPieces(); !missing.empty()) {
            m_whyNot = "needs " + missing;
            return;
        }
        if (kind == VolumeKind::Bindfs) {
            m_folder.makeFolder("source");
            mount();
            return;
        }
        const int image = ::open(m_image.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const bool sized = image >= 0 && ::ftruncate(image, 16 << 20) == 0;
        if (image >= 0)
            ::close(image);
        if (!sized) {
            m_whyNot = "cannot make the image";
            return;
        }
        const bool made = kind == VolumeKind::ExFat ? run({ "mkfs.exfat", m_image })
                                                    : run({ "mkfs.vfat", "-F", "16", m_image });
        if (!made) {
            m_whyNot = "cannot format the image";
            return;
        }
        mount();
    }
    ~CaseFreeVolume() { unmount(); }
    CaseFreeVolume(const CaseFreeVolume&) = delete;
    CaseFreeVolume& operator=(const CaseFreeVolume&) = delete;

    /// Empty when the volume is mounted, else why not (for the test's skip message).
    const std::string& whyNot() const { return m_whyNot; }
    /// The mounted folder without a trailing "/".
    const std::string& path() const { return m_mountPoint; }
    std::string operator/(const std::string& relative) const
    {
        return m_mountPoint + "/" + relative;
    }

    /// Unmounts and mounts again, so what the test sees comes from the image, not a cache.
    bool remount()
    {
        unmount();
        return mount();
    }

private:
    static bool onPath(const std::string& tool)
    {
        for (const char* folder : { "/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/" })
            if (::access((folder + tool).c_str(), X_OK) == 0)
                return true;
        return false;
    }

    std::string missingPieces() const
    {
        std::string missing;
        const auto need = [&](bool present, const char* what) {
            if (!present)
                missing += missing.empty() ? what : std::string(", ") + what;
        };
        need(::geteuid() == 0, "root");
        need(::access("/dev/fuse", R_OK | W_OK) == 0, "/dev/fuse");
        need(onPath("fusermount") || onPath("fusermount3"), "fusermount (fuse)");
        if (m_kind == VolumeKind::ExFat) {
            need(::access("/dev/loop-control", R_OK | W_OK) == 0, "/dev/loop-control");
            need(onPath("mkfs.exfat"), "mkfs.exfat (exfatprogs)");
            need(onPath("mount.exfat-fuse"), "mount.exfat-fuse (exfat-fuse)");
        } else if (m_kind == VolumeKind::Fat) {
            need(onPath("mkfs.vfat"), "mkfs.vfat (dosfstools)");
            need(onPath("fusefat"), "fusefat");
        } else {
            need(onPath("bindfs"), "bindfs");
        }
        return missing;
    }

    // Runs a tool to its end with its output thrown away; true when it succeeded.
    static bool run(const std::vector<std::string>& arguments)
    {
        const pid_t child = spawn(arguments, false);
        int status = 0;
        return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)
            && WEXITSTATUS(status) == 0;
    }

    static pid_t spawn(const std::vector<std::string>& arguments, bool endWithParent)
    {
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        const pid_t child = ::fork();
        if (child != 0)
            return child;
        if (endWithParent)
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int quiet = ::open("/dev/null", O_RDWR);
        ::dup2(quiet, 1);
        ::dup2(quiet, 2);
        ::execvp(argv[0], argv.data());
        std::_Exit(127);
    }

    // A loop device over the image that detaches itself when its last user closes it. Tests in
    // parallel ask for a free device at once and may be given the same one: the one who loses
    // asks again.
    std::string attachLoopDevice()
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (const std::string device = attachFreeLoopDevice(); !device.empty())
                return device;
            std::this_thread::sleep_for(std::chrono::milliseconds(10 + attempt * 5));
        }
        return {};
    }

    std::string attachFreeLoopDevice()
    {
        const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
        if (control < 0)
            return {};
        const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
        ::close(control);
        if (number < 0)
            return {};
        const std::string device = "/dev/loop" + std::to_string(number);
        const int backing = ::open(m_image.c_str(), O_RDWR | O_CLOEXEC);
        m_loop = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
        loop_config config {};
        config.fd = static_cast<unsigned>(backing);
        config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
        const bool attached
            = backing >= 0 && m_loop >= 0 && ::ioctl(m_loop, LOOP_CONFIGURE, &config) == 0;
        if (backing >= 0)
            ::close(backing);
        if (!attached && m_loop >= 0) {
            ::close(m_loop);
            m_loop = -1;
        }
        return attached ? device : std::string();
    }

    bool mount()
    {
        if (m_kind == VolumeKind::ExFat) {
            const std::string device = attachLoopDevice();
            if (device.empty()) {
                m_whyNot = "cannot attach a loop device";
                return false;
            }
            // -d keeps the file system process in the foreground, as our child.
            m_daemon = spawn({ "mount.exfat-fuse", "-d", device, m_mountPoint }, true);
        } else if (m_kind == VolumeKind::Fat) {
            m_daemon = spawn({ "fusefat", "-f", "-o", "rw+", m_image, m_mountPoint }, true);
        } else {
            m_daemon = spawn({ "bindfs", "-f", m_folder / "source", m_mountPoint }, true);
        }
        constexpr long fuseMagic = 0x65735546;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            struct statfs info { };
            if (::statfs(m_mountPoint.c_str(), &info) == 0 && info.f_type == fuseMagic) {
                // The file system holds the device now; ours may go.
                if (m_loop >= 0)
                    ::close(m_loop);
                m_loop = -1;
                m_whyNot.clear();
                return true;
            }
            int status = 0;
            if (::waitpid(m_daemon, &status, WNOHANG) == m_daemon) {
                m_daemon = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        m_whyNot = "the FUSE mount did not come up";
        unmount();
        return false;
    }

    void unmount()
    {
        if (m_daemon > 0) {
            if (!run({ "fusermount", "-u", "-z", m_mountPoint }))
                run({ "umount", "-l", m_mountPoint });
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            int status = 0;
            while (::waitpid(m_daemon, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() >= deadline) {
                    ::kill(m_daemon, SIGKILL);
                    ::waitpid(m_daemon, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            m_daemon = -1;
        }
        if (m_loop >= 0)
            ::close(m_loop);
        m_loop = -1;
    }

    VolumeKind m_kind;
    TempFolder m_folder;
    std::string m_image;
    std::string m_mountPoint;
    std::string m_whyNot = "not mounted";
    pid_t m_daemon = -1;
    int m_loop = -1;
};
