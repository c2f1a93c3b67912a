// iofloor: the true floor of a kbeval run. It does the two things that no evaluator can skip
// and nothing else:
//
//   1. reads the knowledge-base file in 4 MiB blocks and looks at every byte, splitting lines
//      and tokens at ',', '(' and ')';
//   2. writes the bytes of the correct result, copied from a reference result file in 4 MiB
//      blocks, to the output file the way kbeval writes its result on more than one thread:
//      into a fresh file beside the target, straight to the disk (O_DIRECT: whole 4 KiB units
//      from aligned memory, the last block's tail through the page cache; all of it through
//      the page cache where the file system refuses), flushed to the disk (fsync), renamed
//      over the target, and the directory flushed.
//
// kbeval's time divided by this time says how much of its time goes to more than reading the
// input and writing the output.
//
//   iofloor KBFILE REFERENCE OUTFILE
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t kBlock = 4 << 20;

constexpr size_t kAlign = 4096;

// O_DIRECT off for the rest of the file.
bool direct_off(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_DIRECT) == 0;
}

bool write_all(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (errno == EINVAL && (::fcntl(fd, F_GETFL) & O_DIRECT) != 0 && direct_off(fd)) continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Reads up to `n` bytes; 0 at the end, -1 on an error.
ssize_t read_some(int fd, char* p, size_t n) {
    for (;;) {
        ssize_t r = ::read(fd, p, n);
        if (r < 0 && errno == EINTR) continue;
        return r;
    }
}

// Reads `n` bytes, fewer only at the end; -1 on an error.
ssize_t read_full(int fd, char* p, size_t n) {
    size_t got = 0;
    while (got < n) {
        const ssize_t r = read_some(fd, p + got, n - got);
        if (r < 0) return -1;
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(got);
}

std::string dir_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: iofloor KBFILE REFERENCE OUTFILE\n");
        return 2;
    }
    const std::string out_path = argv[3];
    int in = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    int ref = ::open(argv[2], O_RDONLY | O_CLOEXEC);
    std::string tmp = dir_of(out_path) + "/.iofloor-XXXXXX";
    int out = ::mkstemp(tmp.data());
    if (in < 0 || ref < 0 || out < 0) {
        std::fprintf(stderr, "iofloor: cannot open files: %s\n", std::strerror(errno));
        return 1;
    }
    // The mode a newly created file gets, as kbeval's result does (mkstemp's is 0600).
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(out, 0666 & ~mask);
    char* buf = static_cast<char*>(std::aligned_alloc(kAlign, kBlock));
    if (buf == nullptr) return 1;
    {
        const int flags = ::fcntl(out, F_GETFL);
        if (flags >= 0) ::fcntl(out, F_SETFL, flags | O_DIRECT);  // refused: the page cache
    }

    uint64_t lines = 0, tokens = 0, token_bytes = 0;
    ssize_t n;
    while ((n = read_some(in, buf, kBlock)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            char c = buf[i];
            if (c == '\n') {
                ++lines;
                ++tokens;
            } else if (c == ',' || c == '(' || c == ')') {
                ++tokens;
            } else {
                ++token_bytes;
            }
        }
    }
    ::close(in);
    if (n < 0) return 1;

    uint64_t written = 0;
    while ((n = read_full(ref, buf, kBlock)) > 0) {
        const size_t whole = static_cast<size_t>(n) / kAlign * kAlign;
        if (!write_all(out, buf, whole)) return 1;
        if (whole < static_cast<size_t>(n) &&
            (!direct_off(out) || !write_all(out, buf + whole, static_cast<size_t>(n) - whole)))
            return 1;
        written += static_cast<uint64_t>(n);
    }
    ::close(ref);
    std::free(buf);
    if (n < 0 || ::fsync(out) != 0 || ::close(out) != 0 || ::rename(tmp.c_str(), out_path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return 1;
    }
    int dfd = ::open(dir_of(out_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    std::printf("%llu lines %llu tokens %llu token bytes read, %llu bytes written\n",
                static_cast<unsigned long long>(lines), static_cast<unsigned long long>(tokens),
                static_cast<unsigned long long>(token_bytes), static_cast<unsigned long long>(written));
    return 0;
}
