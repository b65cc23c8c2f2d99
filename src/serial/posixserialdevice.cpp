// The POSIX back-end: termios, modem-line ioctls and a signal to break a blocked wait.

#include "linewait.h"
#include "serialdevice.h"
#include "waitinterrupter.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace serial {

int SetCustomBaudRate(int fd, int32_t baud); // posixbaud.cpp

namespace {

// Returns 0 for a rate without a termios constant, such as 14400 or 56000, and setLineSettings()
// then goes through SetCustomBaudRate(). The value 0 is also B0, which means hang up, so it must
// not reach cfsetospeed().
speed_t standardSpeed(int32_t baud)
{
    switch (baud) {
    case 110:
        return B110;
    case 300:
        return B300;
    case 600:
        return B600;
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    default:
        return 0;
    }
}

// Whether thread tid of this process sleeps in ioctl(TIOCMIWAIT). The kernel takes its snapshot
// of the counters before it first sleeps there. Without /proc there is no telling: answer yes,
// so that the counters are checked at once rather than never.
bool sleepsInModemWait(pid_t tid)
{
    const std::string task = "/proc/self/task/" + std::to_string(tid);
    std::ifstream statFile(task + "/stat");
    if (!statFile) {
        return true;
    }
    std::string stat;
    std::getline(statFile, stat);
    // The thread name stands in parentheses and may itself hold spaces or a ')', so the search
    // runs from the end. The state letter is two characters further on: in "17 (a) b) S 1" the
    // last ')' is followed by a space and then 'S', an interruptible sleep.
    const auto nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos || nameEnd + 2 >= stat.size() || stat[nameEnd + 2] != 'S') {
        return false;
    }
    // A blocked thread shows the call number in decimal and then its arguments in hex, so fd is
    // read only to get to the request. A running thread shows a word instead of a number; the
    // parse fails and the answer is no.
    std::ifstream syscallFile(task + "/syscall");
    long number = -1;
    std::string fd;
    std::string request;
    if (!(syscallFile >> number >> fd >> request) || number != SYS_ioctl) {
        return false;
    }
    return std::strtoul(request.c_str(), nullptr, 16) == TIOCMIWAIT;
}

// A UART the kernel registered without hardware behind it has type 0 in sysfs.
bool uartAnswers(const std::string &name)
{
    const std::string prefix = "/dev/ttyS";
    if (name.compare(0, prefix.size(), prefix) != 0) {
        return true;
    }
    // substr(5) drops "/dev/", so "/dev/ttyS2" looks up ttyS2. A type file that is missing or
    // unreadable counts as no UART.
    std::ifstream type("/sys/class/tty/" + name.substr(5) + "/type");
    int value = 0;
    return type >> value && value != 0;
}

// Owns the descriptor and serves as the event source of m_wait: wait() hands over to m_wait, and
// the private overrides supply the kernel's counters, levels and sleep. One thread waits while
// another may cancel or interrupt it, hence the atomic m_waiter and the interrupter.
class PosixSerialDevice final : public SerialDevice, private LineEventSource
{
public:
    ~PosixSerialDevice() override { close(); }

    int open(const std::string &name) override
    {
        // The previous port is given up first, and m_fd is set only at the very end, so a failed
        // open leaves the device closed.
        close();
        if (name.empty() || !uartAnswers(name)) {
            return ENOENT;
        }
        // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the port from
        // becoming the controlling terminal. O_CLOEXEC matters for the lock below, which a
        // descriptor inherited by a started program would keep held.
        const int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            return errno;
        }
        // The lock is advisory and binds only programs that also use flock(). It goes away with
        // the descriptor, so the error paths need no explicit unlock.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno == EWOULDBLOCK ? EBUSY : errno;
            ::close(fd);
            return error;
        }
        // The exclusive flag belongs to the port and outlives our descriptor: set it only when
        // nobody else has, so that close() can clear exactly what we set.
        int alreadyExclusive = 0;
        const bool known = ioctl(fd, TIOCGEXCL, &alreadyExclusive) == 0;
        m_setExclusive = !known || alreadyExclusive == 0;
        if (m_setExclusive && ioctl(fd, TIOCEXCL) != 0) {
            const int error = errno;
            ::close(fd);
            return error;
        }
        m_fd = fd;
        return 0;
    }

    int setLineSettings(const LineSettings &s) override
    {
        termios tio {};
        if (tcgetattr(m_fd, &tio) != 0) {
            return errno;
        }
        cfmakeraw(&tio);
        tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | CREAD);
        static const tcflag_t sizes[] = { CS5, CS6, CS7, CS8 };
        // The clamp keeps the index within the table: 5 gives index 0, 8 gives index 3, and 9 is
        // treated as 8.
        tio.c_cflag |= sizes[std::max(5, std::min(8, s.dataBits)) - 5];
        // CLOCAL stops a falling carrier from hanging up the terminal, since carrier is one of the
        // lines being watched. HUPCL lowers the modem lines at the last close.
        tio.c_cflag |= CLOCAL | HUPCL;
        switch (s.parity) {
        case Parity::None:
            break;
        case Parity::Odd:
            tio.c_cflag |= PARENB | PARODD;
            break;
        case Parity::Even:
            tio.c_cflag |= PARENB;
            break;
        case Parity::Mark:
            // With CMSPAR the parity bit is constant: PARODD selects 1 (mark), its absence 0
            // (space).
            tio.c_cflag |= PARENB | PARODD | CMSPAR;
            break;
        case Parity::Space:
            tio.c_cflag |= PARENB | CMSPAR;
            break;
        }
        // Linux has no 1.5 stop bits; two is the nearest.
        if (s.stopBits != StopBits::One) {
            tio.c_cflag |= CSTOPB;
        }
        tio.c_iflag &= ~(IXON | IXOFF | IXANY);
        if (s.xonXoff) {
            tio.c_iflag |= IXON | IXOFF;
        }
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        const speed_t speed = standardSpeed(s.baudRate);
        if (speed != 0) {
            cfsetispeed(&tio, speed);
            cfsetospeed(&tio, speed);
        }
        if (tcsetattr(m_fd, TCSANOW, &tio) != 0) {
            return errno;
        }
        // Must follow tcsetattr(), which would write the rate held in tio over the custom one.
        // SetCustomBaudRate() reads the settings back first, so the flags just applied survive.
        if (speed == 0) {
            if (const int error = SetCustomBaudRate(m_fd, s.baudRate)) {
                return error;
            }
        }
        // The barriers draw their power from DTR and RTS: raise them and check they are up.
        int raise = (s.dtrOn ? TIOCM_DTR : 0) | (s.rtsOn ? TIOCM_RTS : 0);
        // Each line lands in exactly one of the two sets: dtrOn without rtsOn gives raise = DTR
        // and lower = RTS. An empty set skips its ioctl.
        int lower = (s.dtrOn ? 0 : TIOCM_DTR) | (s.rtsOn ? 0 : TIOCM_RTS);
        if ((raise && ioctl(m_fd, TIOCMBIS, &raise) != 0)
            || (lower && ioctl(m_fd, TIOCMBIC, &lower) != 0)) {
            return errno;
        }
        int lines = 0;
        if (ioctl(m_fd, TIOCMGET, &lines) != 0) {
            return errno;
        }
        // A driver may accept the request and still leave a line low; only the read-back shows it.
        // Lines meant to be low are not checked.
        if ((lines & raise) != raise) {
            return EIO;
        }
        return 0;
    }

    // Reads return at once with what is buffered (VMIN = VTIME = 0, set above); nothing more to do.
    int setTimeouts() override { return m_fd >= 0 ? 0 : EBADF; }
    // The kernel's queues have fixed sizes.
    int setQueueSizes(int, int) override { return m_fd >= 0 ? 0 : EBADF; }

    void selectEvents(uint32_t eventMask) override { m_wait.select(eventMask); }

    WaitResult wait(uint32_t *events) override
    {
        // The kernel's thread id, not the pthread handle, names the /proc entry that
        // sleepsInWait() inspects, so it is stored before the wait begins.
        m_waiter.store(pid_t(syscall(SYS_gettid)));
        m_interrupter.enter();
        const WaitResult result = m_wait.wait(events);
        m_interrupter.leave();
        return result;
    }

    void cancelWait() override { m_interrupter.cancel(); }
    void resetCancel() override { m_interrupter.reset(); }

    uint32_t modemStatus() override
    {
        // A closed port or a failed query reads as all lines off; the caller cannot tell that from
        // real low levels.
        int lines = 0;
        if (m_fd < 0 || ioctl(m_fd, TIOCMGET, &lines) != 0) {
            return 0;
        }
        return ((lines & TIOCM_CTS) ? kCtsOn : 0) | ((lines & TIOCM_DSR) ? kDsrOn : 0)
            | ((lines & TIOCM_RNG) ? kRingOn : 0) | ((lines & TIOCM_CD) ? kRlsdOn : 0);
    }

    int inputCount() override
    {
        int count = 0;
        return (m_fd >= 0 && ioctl(m_fd, FIONREAD, &count) == 0) ? count : 0;
    }

    void purgeInput() override
    {
        if (m_fd >= 0) {
            tcflush(m_fd, TCIFLUSH);
        }
    }

    void close() override
    {
        // Comes before the descriptor is closed: the source methods that m_wait relies on use m_fd
        // unchecked, and the number could soon belong to another file.
        m_wait.stop();
        if (m_fd >= 0) {
            if (m_setExclusive) {
                ioctl(m_fd, TIOCNXCL);
            }
            ::close(m_fd);
            m_fd = -1;
        }
    }

    bool isCharacterDevice() override
    {
        struct stat st
        {
        };
        return m_fd >= 0 && fstat(m_fd, &st) == 0 && S_ISCHR(st.st_mode);
    }

private:
    // The counters are running totals, so a pulse that ended before the levels were read still
    // leaves a trace.
    int readCounts(LineCounts *counts) override
    {
        serial_icounter_struct now {};
        if (ioctl(m_fd, TIOCGICOUNT, &now) != 0) {
            return errno;
        }
        *counts = { uint32_t(now.cts), uint32_t(now.dsr), uint32_t(now.rng), uint32_t(now.dcd) };
        return 0;
    }

    int readLines(int *lines) override { return ioctl(m_fd, TIOCMGET, lines) == 0 ? 0 : errno; }

    // The mask is passed by value in TIOCM_ bits. The wake signal ends the sleep with EINTR, which
    // is returned like any other error code.
    int sleepUntilEdge(int lineMask) override
    {
        return ioctl(m_fd, TIOCMIWAIT, lineMask) == 0 ? 0 : errno;
    }

    bool sleepsInWait() override { return sleepsInModemWait(m_waiter.load()); }
    void interruptWait() override { m_interrupter.interrupt(); }
    bool cancelled() override { return m_interrupter.cancelled(); }

    int m_fd = -1;
    bool m_setExclusive = false;
    std::atomic<pid_t> m_waiter { 0 };
    WaitInterrupter m_interrupter;
    // Declared last and so destroyed first, while the waiter id and the interrupter used by its
    // callbacks still exist.
    LineEventWait m_wait { this };
};

} // namespace

std::unique_ptr<SerialDevice> CreatePosixSerialDevice()
{
    return std::make_unique<PosixSerialDevice>();
}

// The sixteen numbers are split over three driver families: 1 gives ttyS0, 5 gives ttyUSB0, 12
// gives ttyUSB7 and 13 gives ttyACM0. The empty name for other numbers makes
// PosixSerialDevice::open() return ENOENT.
std::string DeviceNameForPort(int port)
{
    if (port >= 1 && port <= 4) {
        return "/dev/ttyS" + std::to_string(port - 1);
    }
    if (port >= 5 && port <= 12) {
        return "/dev/ttyUSB" + std::to_string(port - 5);
    }
    if (port >= 13 && port <= 16) {
        return "/dev/ttyACM" + std::to_string(port - 13);
    }
    return std::string();
}

} // namespace serial
