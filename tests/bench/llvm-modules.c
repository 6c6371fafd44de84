/* Preloaded by gl-states.sh: prints each module Mesa's llvmpipe hands to LLVM (one per compiled
 * pipeline state: a fragment-shader variant, a vertex-stage variant or a triangle-setup variant,
 * named after it), and the draw call it was compiled for, counted through the GL entry points Qt
 * resolves with glXGetProcAddress. A measuring aid only: it changes nothing it forwards. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

static int draws;

void *LLVMModuleCreateWithNameInContext(const char *name, void *context)
{
    static void *(*real)(const char *, void *);
    if (!real)
        real = (void *(*)(const char *, void *))dlsym(RTLD_NEXT, "LLVMModuleCreateWithNameInContext");
    fprintf(stderr, "llvm-module %s draw %d\n", name, draws);
    return real(name, context);
}

static void (*real_draw_elements)(unsigned, int, unsigned, const void *);
static void (*real_draw_arrays)(unsigned, int, int);

static void draw_elements(unsigned mode, int count, unsigned type, const void *indices)
{
    ++draws;
    real_draw_elements(mode, count, type, indices);
}

static void draw_arrays(unsigned mode, int first, int count)
{
    ++draws;
    real_draw_arrays(mode, first, count);
}

static void *wrap(const char *name, void *function)
{
    if (function && !strcmp(name, "glDrawElements")) {
        real_draw_elements = (void (*)(unsigned, int, unsigned, const void *))function;
        return (void *)draw_elements;
    }
    if (function && !strcmp(name, "glDrawArrays")) {
        real_draw_arrays = (void (*)(unsigned, int, int))function;
        return (void *)draw_arrays;
    }
    return function;
}

void *glXGetProcAddressARB(const unsigned char *name)
{
    static void *(*real)(const unsigned char *);
    if (!real)
        real = (void *(*)(const unsigned char *))dlsym(RTLD_NEXT, "glXGetProcAddressARB");
    return wrap((const char *)name, real(name));
}

void *glXGetProcAddress(const unsigned char *name)
{
    static void *(*real)(const unsigned char *);
    if (!real)
        real = (void *(*)(const unsigned char *))dlsym(RTLD_NEXT, "glXGetProcAddress");
    return wrap((const char *)name, real(name));
}
