// The maths library, loaded the first time a program needs it.
//
// kkl150 calls a handful of its functions (SIN, COS, TAN, ATN, ^, and the
// floating-point exception flags behind the maths errors; the C++ library's
// number-to-text conversion keeps the rounding-mode pair). Linked as a shared
// library it was loaded at every start, about a tenth of a millisecond, which
// most programs never use. The link sends the calls here instead (the
// linker's --wrap, see CMakeLists.txt), and the first one loads the library
// and looks the functions up; after that a call costs one indirect jump.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct mathlib {
    double (*sin)(double);
    double (*cos)(double);
    double (*tan)(double);
    double (*atan)(double);
    double (*pow)(double, double);
    int (*feclearexcept)(int);
    int (*fetestexcept)(int);
    int (*fegetround)();
    int (*fesetround)(int);
};

template <typename F>
void find(void* lib, const char* name, F& fn)
{
    fn = reinterpret_cast<F>(dlsym(lib, name));
    if (!fn) {
        std::fprintf(stderr, "kkl150: the maths library has no %s\n", name);
        std::abort();
    }
}

const mathlib& maths()
{
    static const mathlib m = [] {
        void* lib = dlopen("libm.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            std::fprintf(stderr, "kkl150: cannot load the maths library: %s\n", dlerror());
            std::abort();
        }
        mathlib t{};
        find(lib, "sin", t.sin);
        find(lib, "cos", t.cos);
        find(lib, "tan", t.tan);
        find(lib, "atan", t.atan);
        find(lib, "pow", t.pow);
        find(lib, "feclearexcept", t.feclearexcept);
        find(lib, "fetestexcept", t.fetestexcept);
        find(lib, "fegetround", t.fegetround);
        find(lib, "fesetround", t.fesetround);
        return t;
    }();
    return m;
}

}  // namespace

// Kept and visible although nothing names them before the link redirects the
// calls (link-time optimisation would otherwise drop them).
#define KK_WRAP extern "C" [[gnu::used, gnu::externally_visible]]
KK_WRAP double __wrap_sin(double x) { return maths().sin(x); }
KK_WRAP double __wrap_cos(double x) { return maths().cos(x); }
KK_WRAP double __wrap_tan(double x) { return maths().tan(x); }
KK_WRAP double __wrap_atan(double x) { return maths().atan(x); }
KK_WRAP double __wrap_pow(double x, double y) { return maths().pow(x, y); }
KK_WRAP int __wrap_feclearexcept(int e) { return maths().feclearexcept(e); }
KK_WRAP int __wrap_fetestexcept(int e) { return maths().fetestexcept(e); }
KK_WRAP int __wrap_fegetround() { return maths().fegetround(); }
KK_WRAP int __wrap_fesetround(int r) { return maths().fesetround(r); }
#undef KK_WRAP
