// C++ references of the graphics workloads: the same work on a 640x480
// framebuffer of 32-bit colour indexes, written as plain loops.
//   graphics g1|g1a|g2|g3 N
// g1: putpixel of every pixel N times (a bounds check each, as a drawing
// call makes); g1a: the loops alone; g2: a filled box over the screen and
// its outline N times; g3: a 4-connected flood fill of the screen N times.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

constexpr int W = 640, H = 480;
static std::vector<uint8_t> fb(W* H);

[[gnu::noinline]] static void putpixel(int x, int y, uint32_t c)
{
    if (x >= 0 && y >= 0 && x < W && y < H) fb[y * W + x] = static_cast<uint8_t>(c & 15);
}

static void hline(int x1, int x2, int y, uint32_t c)
{
    for (int x = x1; x <= x2; ++x) fb[y * W + x] = static_cast<uint8_t>(c);
}

static void floodfill(int x, int y, uint32_t c, uint32_t border)
{
    std::vector<uint8_t> seen(W * H);
    std::vector<int> stack{y * W + x};
    while (!stack.empty()) {
        int p = stack.back();
        stack.pop_back();
        if (seen[p] || fb[p] == border) continue;
        seen[p] = 1;
        fb[p] = static_cast<uint8_t>(c);
        int px = p % W, py = p / W;
        if (px > 0) stack.push_back(p - 1);
        if (px < W - 1) stack.push_back(p + 1);
        if (py > 0) stack.push_back(p - W);
        if (py < H - 1) stack.push_back(p + W);
    }
}

int main(int argc, char** argv)
{
    if (argc < 3) return 2;
    const char* w = argv[1];
    const int n = std::atoi(argv[2]);
    volatile int sink = 0;
    for (int k = 1; k <= n; ++k) {
        if (!std::strcmp(w, "g1")) {
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) putpixel(x, y, k);
        } else if (!std::strcmp(w, "g1a")) {
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) sink = x;
        } else if (!std::strcmp(w, "g2")) {
            for (int y = 0; y < H; ++y) hline(0, W - 1, y, k & 15);
            hline(0, W - 1, 0, 15);
            hline(0, W - 1, H - 1, 15);
            for (int y = 0; y < H; ++y) fb[y * W] = fb[y * W + W - 1] = 15;
        } else {
            floodfill(W / 2, H / 2, 1 + k % 2, 15);
        }
    }
    std::printf("%u\n", unsigned{fb[W * H - 1]} + sink * 0);
    return 0;
}
