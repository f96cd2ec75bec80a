// without-tmpfile PROGRAM [ARG]...: runs PROGRAM as on a file system that has no unnamed
// temporary files. Every open or openat that asks for O_TMPFILE answers EOPNOTSUPP, as such a
// file system does, so that the tests reach the tools' other way of replacing a file whatever
// file system their scratch directory is on. The answer comes from a seccomp filter, which
// needs no privilege and ends with the process. Exit status 77 where no filter can be set.
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

#if defined(__x86_64__)
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
constexpr unsigned kArch = 0;
#endif

// O_TMPFILE carries O_DIRECTORY with it; the bit of its own is what tells it apart.
constexpr unsigned kTmpfileBit = O_TMPFILE & ~O_DIRECTORY;

// The low word of a system call's argument (little-endian).
constexpr unsigned ArgumentAt(int index) {
    return unsigned(offsetof(seccomp_data, args) + sizeof(std::uint64_t) * unsigned(index));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: without-tmpfile PROGRAM [ARG]...\n");
        return 2;
    }
    if (kArch == 0) {
        std::fprintf(stderr, "without-tmpfile: no filter for this architecture\n");
        return 77;
    }
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
#ifdef __NR_open
        // openat(dirfd, path, flags, mode): the flags are the third argument.
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 2),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ArgumentAt(2)),
        BPF_STMT(BPF_JMP | BPF_JA, 2),
        // open(path, flags, mode): the second.
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_open, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ArgumentAt(1)),
#else
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ArgumentAt(2)),
#endif
        // The flags of an open: refused with O_TMPFILE, as such a file system refuses them.
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kTmpfileBit, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        std::fprintf(stderr, "without-tmpfile: no seccomp filter: %s\n", std::strerror(errno));
        return 77;
    }
    execvp(argv[1], argv + 1);
    std::fprintf(stderr, "without-tmpfile: %s: %s\n", argv[1], std::strerror(errno));
    return 127;
}
