// iofloor: the I/O floor of a kbeval run. Reads the knowledge-base file in large blocks,
// splits it into lines and tokens at ',', '(' and ')' (touching every byte) and writes the
// same number of bytes to the output file in large blocks. Nothing that kbeval does can be
// cheaper than this, so kbeval's time divided by this time says how far above the floor it is.
//
//   iofloor KBFILE OUTFILE
#include <cstdio>
#include <cstdint>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: iofloor KBFILE OUTFILE\n");
        return 2;
    }
    FILE* in = std::fopen(argv[1], "rb");
    FILE* out = std::fopen(argv[2], "wb");
    if (!in || !out) {
        std::fprintf(stderr, "iofloor: cannot open files\n");
        return 1;
    }
    const size_t block = 4 << 20;
    std::vector<char> buf(block), obuf(block);
    uint64_t lines = 0, tokens = 0, token_bytes = 0;
    size_t n;
    while ((n = std::fread(buf.data(), 1, block, in)) > 0) {
        for (size_t i = 0; i < n; ++i) {
            char c = buf[i];
            if (c == '\n') {
                ++lines;
                ++tokens;
            } else if (c == ',' || c == '(' || c == ')') {
                ++tokens;
            } else {
                ++token_bytes;
            }
            obuf[i] = c;
        }
        if (std::fwrite(obuf.data(), 1, n, out) != n) return 1;
    }
    std::fclose(in);
    if (std::fclose(out) != 0) return 1;
    std::printf("%llu lines %llu tokens %llu token bytes\n", static_cast<unsigned long long>(lines),
                static_cast<unsigned long long>(tokens), static_cast<unsigned long long>(token_bytes));
    return 0;
}
