// W6 reference: the bytes the W6 listing prints, written with C stdio.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    const long n = argc > 1 ? std::atol(argv[1]) : 200000;
    const long m = n % 10000 == 0 && n / 10000 <= 32767 ? 10000 : 1000;
    for (long i = 0; i < n; ++i) std::printf("LINE %ld \n", i % m + 1);
    return 0;
}
