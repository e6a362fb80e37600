// The result each workload prints, computed directly:
//   expect WORKLOAD N single   the value the listing's single-precision
//                              variables hold (rounded to single on every store)
//   expect WORKLOAD N exact    the exact value (what the double-precision
//                              interpreters print)
// The single mode follows the listings step by step: sums are formed in
// double and rounded to single when they are stored, I is formed as B + K.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static long inner(long n)  // the inner loop length the size script picks
{
    for (long m : {10000L, 1000L, 100L, 10L, 1L})
        if (n % m == 0 && n / m <= 32767 && m <= n) return m;
    return 1;
}

static double w1(long n, bool single)
{
    if (!single) {
        double s = 0;
        for (long i = 1; i <= n; ++i) {
            s += i * 0.5;
            if (s > 100000) s -= 100000;
        }
        return s;
    }
    long m = inner(n);
    float s = 0, b = 0;
    for (long j = 0; j < n / m; ++j) {
        for (long k = 1; k <= m; ++k) {
            s = float(double(s) + (double(b) + double(k)) * 0.5);
            if (s > 100000.0) s = float(double(s) - 100000.0);
        }
        b = float(double(b) + double(m));
    }
    return s;
}

static double w2(long n, bool single)
{
    if (!single) return 3003.0 * n;
    float t = 0;
    for (long i = 0; i < n; ++i) t = float(double(t) + 3003.0);
    return t;
}

static double w3(long n, bool single)
{
    char a[80];
    int len = 0;
    double exact = 0;
    float b = 0;
    for (long i = 1; i <= n; ++i) {
        a[len++] = char(65 + i % 26);
        if (len > 60) {
            std::memmove(a, a + 10, 40);
            len = 40;
            const void* q = std::memchr(a, 'Q', 40);
            long pos = q ? static_cast<const char*>(q) - a + 1 : 0;
            exact += double(a[0]) + double(pos);
            b = float(double(b) + double(a[0]) + double(pos));
        }
    }
    return single ? b : exact;
}

static double w4(long n, bool single)
{
    if (!single) return double(n);
    float c = 0;
    for (long i = 0; i < n; ++i) c = float(double(c) + 1.0);
    return c;
}

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: expect WORKLOAD N single|exact\n");
        return 2;
    }
    std::string w = argv[1];
    long n = std::atol(argv[2]);
    bool single = !std::strcmp(argv[3], "single");
    double v;
    if (w == "w1")
        v = w1(n, single);
    else if (w == "w2")
        v = w2(n, single);
    else if (w == "w3")
        v = w3(n, single);
    else if (w == "w4")
        v = w4(n, single);
    else if (w == "w5") {
        std::puts("HELLO");
        return 0;
    } else {
        std::fprintf(stderr, "expect: unknown workload %s\n", w.c_str());
        return 2;
    }
    std::printf("%.17g\n", v);
    return 0;
}
